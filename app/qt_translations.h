// The Chinese translations of Qt's own texts: the file chooser's labels and
// buttons, the message boxes' buttons and the edits' context menus read in
// Chinese as the rest of the window does, whatever the locale. Without the
// translation file (Debian package qt6-translations-l10n) Qt's English
// texts stay.
// Thread: the user-interface thread, while the QApplication exists; made
// after it and gone before it.
#pragma once

#include <QString>
#include <QTranslator>

namespace plat::qt {

// The file's base name in Qt's translations folder.
inline constexpr char kQtChineseTranslation[] = "qtbase_zh_CN";

QString QtTranslationsFolder();

class ChineseQtTexts {
public:
    // Loads the translation and installs it on the application.
    ChineseQtTexts();
    ~ChineseQtTexts();
    ChineseQtTexts(const ChineseQtTexts&) = delete;
    ChineseQtTexts& operator=(const ChineseQtTexts&) = delete;

    bool Installed() const { return m_installed; }

private:
    QTranslator m_translator;
    bool m_installed = false;
};

}  // namespace plat::qt
