// The real window of one dialog: a fixed-size top-level Qt widget with one
// Qt widget per template control, made in template order (the tab order).
// User actions reach the dialog through its Native* entry points; when
// this object is destroyed its widgets go at once, and no call reaches the
// dialog after that.
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

#include <QMetaObject>

#include <map>
#include <optional>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_units.h"
#include "platform/native_window.h"
#include "platform/qt/dialog_widget.h"
#include "platform/qt/painted_control.h"

class QComboBox;
class QWidget;

namespace plat::qt {

class QtDialogWindow final : public INativeWindow, private DialogWidgetHost, private PaintedControlHost {
public:
    // `owner`, when given, is the window this one stays on top of.
    QtDialogWindow(CDialog& dialog, const DialogTemplate& tmpl, QtDialogWindow* owner);
    ~QtDialogWindow() override;
    QtDialogWindow(const QtDialogWindow&) = delete;
    QtDialogWindow& operator=(const QtDialogWindow&) = delete;

    QWidget* Widget() const;
    // The widget of control `id`; null when there is none.
    QWidget* ControlWidget(int id) const;

    void Show() override;
    void SetIcons(HICON big, HICON small) override;
    bool IsIconic() const override;
    void Minimize() override;
    CRect ClientRect() const override;
    void Invalidate(bool erase) override;

    bool HasControl(int id) const override;
    void SetControlText(int id, const CString& text) override;
    CString ControlText(int id) const override;
    void SetControlLines(int id, const CLineText& lines) override;
    CLineText ControlLines(int id) const override;
    void EnableControl(int id, bool enabled) override;
    bool IsControlEnabled(int id) const override;
    void SetReadOnly(int id, bool readOnly) override;
    bool IsReadOnly(int id) const override;
    void SetInputLimit(int id, int bytes) override;
    int InputLimit(int id) const override;
    void SetIcon(int id, HICON icon) override;
    HICON Icon(int id) const override;
    void SetFocusControl(int id) override;
    int FocusControl() const override;

    int ListCount(int id) const override;
    int ListInsert(int id, int index, const CString& text) override;
    CString ListText(int id, int index) const override;
    int ListSelection(int id) const override;
    int ListSelect(int id, int index) override;
    void ListReset(int id) override;
    void SetListItemTip(int id, int index, const CString& tip) override;
    CString ListItemTip(int id, int index) const override;

    CRect ControlClientRect(int id) const override;
    void InvalidateControl(int id, bool erase) override;
    void RepaintControlNow(int id) override;
    DrawingSurface* BeginPaint(int id, CRect* update, bool* erase) override;
    void EndPaint(int id) override;
    void SetProgressValue(int id, const ProgressValue& value) override;

    void RefreshControlColours(int id) override;

private:
    struct Control {
        const ControlTemplate* tmpl = nullptr;
        QWidget* widget = nullptr;  // owned by the window's widget
        CString text;               // as set, or an edit's text now
        std::optional<CLineText> lines;  // given as lines: the text is theirs
        HICON icon = nullptr;
        bool settingText = false;   // the program sets an edit's text
    };

    void CreateControls(const DialogBaseUnits& base);
    void SetUpBuddies();
    void LinkNamingLabels();
    void ConnectControl(std::size_t index);
    void ChainTabOrder();
    void ShowControlText(Control& control);
    void ShowText(Control& control);
    void UpdateAccessibleName(Control& control);
    void EditChanged(Control& control);
    CString EditText(const Control& control) const;
    static CString WholeText(const Control& control);
    QComboBox* List(int id) const;
    static void InsertListItem(QComboBox& list, int at, const CString& text);
    void ApplyColours(int id);
    void CentreOnOwner();

    Control* Find(int id);
    const Control* Find(int id) const;
    const Control* ControlOf(const QWidget* widget) const;
    PaintedControl* Painted(int id) const;

    bool TakesInput() const;
    // DialogWidgetHost
    void KeyPressed(DialogKey key) override;
    void CloseBoxPressed() override;
    void WindowMenuWanted(QPoint globalPos) override;
    bool IsBackground(const QWidget* child) const override;
    // PaintedControlHost
    void PaintControl(int id) override;
    void ControlResized(int id, int width, int height) override;

    CDialog* m_dialog;  // null once the window is going away
    const DialogTemplate& m_tmpl;
    QWidget* m_ownerWidget;
    DialogWidget* m_widget;
    std::vector<Control> m_controls;  // template order
    std::map<int, std::size_t> m_byId;
    std::vector<QMetaObject::Connection> m_connections;
    CString m_caption;
    bool m_selfEnabled = true;
};

}  // namespace plat::qt
