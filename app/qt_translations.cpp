/*
 * Loads Qt's Chinese texts into a member translator and keeps it installed while the object lives.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace plat::qt {

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

ChineseQtTexts::ChineseQtTexts() {
    if (!m_translator.load(QString::fromLatin1(kQtChineseTranslation), QtTranslationsFolder())) return;
    m_installed = QCoreApplication::installTranslator(&m_translator);
}

ChineseQtTexts::~ChineseQtTexts() {
    // At exit the application may already be gone.
    if (m_installed && QCoreApplication::instance() != nullptr) QCoreApplication::removeTranslator(&m_translator);
}

}  // namespace plat::qt
