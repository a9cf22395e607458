// HeadlessWindow: a dialog window without a screen. It keeps every control's
// state as the real window would (texts, enabled and read-only states,
// input limits, icons, list items, focus, pixels of painted controls) and
// offers the user's actions to tests: a click, typing, choosing a list
// entry, keys, the close box and the window menu. An action that the real
// window would not deliver (the control is disabled, the window is disabled
// behind a modal box, the control does not take it) is refused and returns
// false.
// Thread: the user-interface thread (the test's thread).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_units.h"
#include "platform/draw/raster_surface.h"
#include "platform/menu.h"
#include "platform/native_window.h"

namespace plat::headless {

// Fixed font metrics of the headless screen, in pixels.
inline constexpr DialogBaseUnits kHeadlessBaseUnits{7, 14};

enum class MenuTrigger { RightClick, Keyboard };

class HeadlessWindow final : public INativeWindow {
public:
    HeadlessWindow(CDialog& dialog, const DialogTemplate& tmpl, INativeWindow* owner);
    ~HeadlessWindow() override;
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    // Every headless window that exists, oldest first.
    static const std::vector<HeadlessWindow*>& All();
    CDialog& Dialog() { return m_dialog; }

    // INativeWindow
    void Show() override { m_shown = true; }
    void SetIcons(HICON big, HICON small) override;
    bool IsIconic() const override { return m_iconic; }
    void Minimize() override { m_iconic = true; }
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
    int FocusControl() const override { return m_focus; }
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
    RasterSurface* BeginPaint(int id, CRect* update, bool* erase) override;
    void EndPaint(int id) override;
    void RefreshControlColours(int) override {}
    void SetProgressValue(int id, const ProgressValue& value) override;

    // What a test reads.
    bool IsShown() const { return m_shown; }
    HICON BigIcon() const { return m_bigIcon; }
    HICON SmallIcon() const { return m_smallIcon; }
    void SetIconic(bool iconic) { m_iconic = iconic; }
    std::string TextUtf8(int id) const;
    // The control's place in the window, in pixels.
    CRect ControlRect(int id) const;
    const RasterSurface* Pixels(int id) const;
    // What a progress bar last reported, as an assistive tool would read it.
    ProgressValue Progress(int id) const;
    CDialog::ControlColours Colours(int id) { return m_dialog.QueryControlColours(id); }
    // Paints every control that waits for it, as a screen does when idle.
    void PaintPending();
    // Paints a part of a control (client coordinates) at once.
    void PaintPart(int id, const CRect& part);
    const std::vector<CMenu::Item>& LastMenu() const { return m_lastMenu; }
    // Called with every caption the window is given (null: none), also one
    // equal to the caption shown, so that a watcher misses none of them
    // however fast they follow each other and sees each request's status.
    void WatchCaption(std::function<void(const CString&)> watcher) { m_captionWatcher = std::move(watcher); }
    // The controls without an id (labels, group boxes, pictures), as shown.
    struct Label {
        ControlKind kind;
        CString text;
        HICON icon;
    };
    const std::vector<Label>& Labels() const { return m_labels; }

    // The user's actions.
    bool Click(int id);
    bool Type(int id, std::string_view utf8);
    bool Backspace(int id);
    bool ChooseListItem(int id, int index);
    bool Focus(int id);
    bool PressKey(DialogKey key);
    bool PressCloseBox();
    // Opens the window menu; false when the window has none or takes no input.
    bool OpenWindowMenu(MenuTrigger how);
    // Opens the window menu and chooses the entry with this command id.
    bool ChooseWindowMenuItem(MenuTrigger how, UINT_PTR command);

private:
    struct Control {
        ControlTemplate tmpl;
        CRect rect;  // pixels in the window
        CString text;
        std::optional<CLineText> lines;  // given as lines: the text is theirs
        bool enabled = true;
        bool readOnly = false;
        int limit = 0;
        HICON icon = nullptr;
        std::vector<CString> items;
        std::map<int, CString> tips;
        int selection = -1;
        RasterSurface pixels;
        ProgressValue progress;
        std::optional<CRect> invalid;
        bool erase = false;
    };

    Control* Find(int id);
    const Control* Find(int id) const;
    bool TakesInput() const;
    bool IsEdit(const Control& c) const;
    // The text typing starts from.
    static std::string TypedText(const Control& c);
    void ReplaceTypedText(Control& c, std::string cp936);
    void PaintNow(int id, const CRect& part);

    CDialog& m_dialog;
    CSize m_clientSize;
    std::map<int, Control> m_controls;  // by id; kSelf is the window
    std::vector<Label> m_labels;
    int m_focus = kNoControlId;
    int m_painting = kNoControlId;
    CRect m_paintUpdate;
    bool m_shown = false;
    bool m_iconic = false;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    std::vector<CMenu::Item> m_lastMenu;
    std::function<void(const CString&)> m_captionWatcher;
};

}  // namespace plat::headless
