#include "app/message_box.h"

#include <QMessageBox>
#include <QPointer>

#include "widgets/qt_text.h"

namespace plat::qt {
namespace {

QMessageBox::Icon IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONQUESTION: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

// The buttons of `type`, with the default one; Esc answers No where there is one.
void SetButtons(QMessageBox& box, UINT type) {
    if ((type & MB_TYPEMASK) != MB_YESNO) {
        box.setStandardButtons(QMessageBox::Ok);
        return;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton((type & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
}

int ResultOf(const QMessageBox* box, UINT type) {
    if ((type & MB_TYPEMASK) != MB_YESNO) return IDOK;
    return box && box->clickedButton() == box->button(QMessageBox::Yes) ? IDYES : IDNO;
}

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
    box->setIcon(IconOf(type));
    SetButtons(*box, type);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    const int result = ResultOf(box.data(), type);
    delete box.data();
    return result;
}

}  // namespace plat::qt
