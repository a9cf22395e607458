// What a window backend does for one dialog window and its controls. The
// shared dialog code (CDialog, CWnd) calls these; a backend (the real window
// or the headless one) implements them. Controls are named by their id;
// kSelf names the dialog window itself.
// Thread: every operation on the user-interface thread only.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/icon.h"
#include "platform/line_text.h"
#include "platform/types.h"

namespace plat {

class DrawingSurface;

constexpr int kSelf = 0;

// What a progress bar shows: its range and its position, which may lie
// outside the range. A bar that has not reported yet stands at 0 of 0..100.
struct ProgressValue {
    std::int32_t lower = 0;
    std::int32_t upper = 100;
    std::int32_t position = 0;
    friend bool operator==(const ProgressValue&, const ProgressValue&) = default;
};

class INativeWindow {
public:
    virtual ~INativeWindow() = default;

    // The window as a whole. The text and the enabled state of kSelf are
    // the window's caption and whether it takes input at all.
    virtual void Show() = 0;
    virtual void SetIcons(HICON big, HICON small) = 0;
    virtual bool IsIconic() const = 0;
    virtual void Minimize() = 0;
    virtual CRect ClientRect() const = 0;
    virtual void Invalidate(bool erase) = 0;

    // Controls.
    virtual bool HasControl(int id) const = 0;
    virtual void SetControlText(int id, const CString& text) = 0;
    virtual CString ControlText(int id) const = 0;
    // A long read-only text kept as the lines it is given (shared, not
    // copied); ControlText then builds it whole. A backend without its own
    // way keeps the whole text.
    virtual void SetControlLines(int id, const CLineText& lines) { SetControlText(id, lines.Whole()); }
    // The lines last given, else the control's text as lines.
    virtual CLineText ControlLines(int id) const { return CLineText(ControlText(id).view()); }
    virtual void EnableControl(int id, bool enabled) = 0;
    virtual bool IsControlEnabled(int id) const = 0;
    virtual void SetReadOnly(int id, bool readOnly) = 0;
    virtual bool IsReadOnly(int id) const = 0;
    // Input limit of an edit in code page 936 bytes; 0 is the default.
    virtual void SetInputLimit(int id, int bytes) = 0;
    virtual int InputLimit(int id) const = 0;
    virtual void SetIcon(int id, HICON icon) = 0;
    virtual HICON Icon(int id) const = 0;
    virtual void SetFocusControl(int id) = 0;
    virtual int FocusControl() const = 0;

    // Drop-down lists. Indexes from 0; -1 is no selection.
    virtual int ListCount(int id) const = 0;
    virtual int ListInsert(int id, int index, const CString& text) = 0;
    virtual CString ListText(int id, int index) const = 0;
    virtual int ListSelection(int id) const = 0;
    virtual int ListSelect(int id, int index) = 0;
    virtual void ListReset(int id) = 0;
    // A hint that the list shows for one entry (a tooltip).
    virtual void SetListItemTip(int id, int index, const CString& tip) {
        static_cast<void>(id), static_cast<void>(index), static_cast<void>(tip);
    }
    virtual CString ListItemTip(int, int) const { return {}; }

    // Painting of painted controls (and of the window itself where the
    // backend paints it). BeginPaint hands out the surface that stands for
    // the control's pixels and the area that needs painting, in client
    // coordinates; EndPaint puts what was drawn on the screen.
    virtual CRect ControlClientRect(int id) const = 0;
    virtual void InvalidateControl(int id, bool erase) = 0;
    virtual void RepaintControlNow(int id) = 0;
    virtual DrawingSurface* BeginPaint(int id, CRect* update, bool* erase) = 0;
    virtual void EndPaint(int id) = 0;
    // A progress bar that paints itself tells its window what it shows, for
    // those who cannot see the picture.
    virtual void SetProgressValue(int id, const ProgressValue& value) = 0;

    // The colours of a control changed (the dialog's colour query answers
    // differently); the backend asks again.
    virtual void RefreshControlColours(int id) = 0;
};

}  // namespace plat
