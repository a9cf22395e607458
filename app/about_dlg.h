// CAboutDlg: the small modal box that names the program and its version,
// made from its dialog template. Enter and its OK button close it, as do
// Esc, the close box and the window menu's Close.
// Thread: the user-interface thread.
#pragma once

#include <QDialog>

#include "app/template_form.h"

namespace quelb {

class CAboutDlg final : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnWindowMenu(QPoint globalPos);

    plat::qt::TemplateForm m_form;
};

}  // namespace quelb
