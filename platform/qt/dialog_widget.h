// The top-level widget of a dialog window. It turns what the user does to
// the window as a whole into calls to its host: Enter and Escape pressed
// anywhere in the window (before the focused control sees them), the close
// box, and the ways of opening the window menu (a right click on the
// background, the Menu key, Shift+F10, Alt+Space).
// Thread: the user-interface thread.
#pragma once

#include <QPoint>
#include <QWidget>

#include "platform/dialog.h"

namespace plat::qt {

class DialogWidgetHost {
public:
    virtual void KeyPressed(DialogKey key) = 0;
    virtual void CloseBoxPressed() = 0;
    virtual void WindowMenuWanted(QPoint globalPos) = 0;
    // A right click on `child` (a widget of this window) counts as one on
    // the window's background.
    virtual bool IsBackground(const QWidget* child) const = 0;

protected:
    ~DialogWidgetHost() = default;
};

class DialogWidget final : public QWidget {
public:
    DialogWidget(QWidget* owner, Qt::WindowFlags flags, DialogWidgetHost* host);

    // No calls to the host from now on.
    void Detach() { m_host = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool HandleKey(const QKeyEvent& key);
    QPoint MenuPosition() const;

    DialogWidgetHost* m_host;
};

}  // namespace plat::qt
