// A dialog template: the window's caption, size, font and its controls in
// tab order, as the resources describe it. Plain data, read on the
// user-interface thread when a dialog window is made.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

namespace plat {

enum class ControlKind {
    PushButton,       // a button; kStyleDefault makes it the default one
    CheckBox,         // a box with its caption beside it, checked or not
    IconStatic,       // shows an icon
    Static,           // a label, left-aligned
    CenteredStatic,   // a label, centred
    Edit,             // single line
    MultiLineEdit,    // several lines, vertical scroll bar
    DropDownList,     // a list that drops down, no typing
    GroupBox,         // a frame with a caption
    PaintedControl,   // painted by the object attached to it
    ProgressBar,      // a progress bar painted by the object attached to it
};

// Whether the object attached to a control of this kind paints it.
constexpr bool IsPaintedKind(ControlKind kind) {
    return kind == ControlKind::PaintedControl || kind == ControlKind::ProgressBar;
}

// Control style bits.
constexpr UINT kStyleDisabled = 0x0001;
constexpr UINT kStyleTabStop = 0x0002;
constexpr UINT kStyleGroup = 0x0004;
constexpr UINT kStyleBorder = 0x0008;
constexpr UINT kStyleReadOnly = 0x0010;
constexpr UINT kStyleVScroll = 0x0020;
constexpr UINT kStyleAutoHScroll = 0x0040;
constexpr UINT kStyleAutoVScroll = 0x0080;
constexpr UINT kStyleDefault = 0x0100;    // default push button
constexpr UINT kStyleNoPrefix = 0x0200;   // '&' shows as itself

// Dialog style bits.
constexpr UINT kDialogSysMenu = 0x0001;
constexpr UINT kDialogMinimizeBox = 0x0002;
constexpr UINT kDialogModalFrame = 0x0004;
constexpr UINT kDialogAppWindow = 0x0008;  // shown in the task bar

constexpr int kNoControlId = -1;

struct ControlTemplate {
    int id = kNoControlId;
    ControlKind kind = ControlKind::Static;
    CString text;         // caption or initial text
    CRect rect;           // dialog units
    UINT style = 0;
    int iconId = 0;       // icon statics: the icon resource shown at first
    CString accessibleName;  // the label a user sees for it; empty: its own text
    std::vector<CString> items;  // drop-down lists: the entries it starts with
};

struct DialogTemplate {
    int id = 0;
    CString caption;
    CSize size;           // dialog units
    CString fontName;
    int fontPoints = 9;
    UINT style = 0;
    std::vector<ControlTemplate> controls;

    const ControlTemplate* Find(int controlId) const {
        for (const auto& c : controls)
            if (c.id == controlId && controlId != kNoControlId) return &c;
        return nullptr;
    }
};

}  // namespace plat
