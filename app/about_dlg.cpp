#include "app/about_dlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "app/program_controls.h"
#include "app/window_menu.h"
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

// Anywhere but on the OK button, which has no menu of its own here either.
void CAboutDlg::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    OnWindowMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(QPoint(0, 0)));
}

void CAboutDlg::keyPressEvent(QKeyEvent* event) {
    if (!OpensWindowMenu(*event)) return QDialog::keyPressEvent(event);
    OnWindowMenu(mapToGlobal(QPoint(0, 0)));
}

void CAboutDlg::OnWindowMenu(QPoint globalPos) {
    const std::optional<plat::UINT> chosen = RunWindowMenu(m_form.Dialog(), {}, globalPos);
    if (chosen && *chosen == plat::SC_CLOSE) reject();
}

}  // namespace quelb
