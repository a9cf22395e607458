#include "app/about_dlg.h"

#include <QPushButton>

#include "app/program_controls.h"
#include "resources/dialogs.h"

namespace quelb {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_form(*this, res::AboutDialogTemplate(), &MakeProgramControl) {
    setWindowModality(Qt::ApplicationModal);
    if (auto* ok = m_form.Get<QPushButton>(plat::IDOK)) {
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        ok->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace quelb
