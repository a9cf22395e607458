#include "platform/qt/message_box.h"

#include <QMessageBox>
#include <QPointer>

#include "platform/qt/qt_text.h"

namespace plat::qt {
namespace {

constexpr UINT kIconMask = 0xF0;

}  // namespace

int RunMessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type) {
    const QString title = ToQString(caption.view());
    // On the heap and watched: the box must not be deleted twice should its
    // parent go away while it runs.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setObjectName(QString::fromLatin1(kMessageBoxObjectName));
    box->setAccessibleName(title);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(ToDisplayLines(ToQString(text.view())));
    box->setIcon((type & kIconMask) == MB_ICONEXCLAMATION ? QMessageBox::Warning : QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    delete box.data();
    return IDOK;
}

}  // namespace plat::qt
