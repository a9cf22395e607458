/*
 * Translates a dialog's colour answer into a widget palette. RolesOf names the palette roles that
 * a kind of control draws with, and Apply fills those roles from the colours that are set. Each
 * call replaces the widget's earlier palette, so a colour no longer set disappears.
 */
#include "platform/qt/control_colours.h"

#include <QPalette>
#include <QWidget>

#include <optional>
#include <vector>

#include "platform/qt/qt_colour.h"

namespace plat::qt {
namespace {

struct Roles {
    std::vector<QPalette::ColorRole> text;
    std::vector<QPalette::ColorRole> back;
    // True for kinds that do not paint their own background, so that Qt must fill it for them.
    bool fillsBackground = false;
};

Roles RolesOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::MultiLineEdit:
        return {{QPalette::Text}, {QPalette::Base}, false};
    case ControlKind::PushButton:
        return {{QPalette::ButtonText}, {QPalette::Button}, false};
    case ControlKind::DropDownList:
        // A list may be drawn like a button or like an edit, depending on the desktop style, so
        // both pairs of roles are set.
        return {{QPalette::ButtonText, QPalette::Text}, {QPalette::Button, QPalette::Base}, false};
    default:
        return {{QPalette::WindowText}, {QPalette::Window}, true};
    }
}

// The background: the colour set for the text's background, else the brush.
std::optional<COLORREF> Background(const CDialog::ControlColours& colours) {
    if (colours.backSet) return colours.back;
    if (colours.brush.isSet) return colours.brush.colour;
    return std::nullopt;
}

void Apply(QWidget& widget, const Roles& roles, const CDialog::ControlColours& colours) {
    // A fresh palette: only the roles set here are the widget's own.
    QPalette palette;
    const std::optional<COLORREF> back = Background(colours);
    for (const QPalette::ColorRole role : roles.text) {
        if (!colours.textSet) continue;
        // A disabled control keeps the grey text of the desktop.
        palette.setColor(QPalette::Active, role, ToQColor(colours.text));
        palette.setColor(QPalette::Inactive, role, ToQColor(colours.text));
    }
    for (const QPalette::ColorRole role : roles.back)
        if (back) palette.setColor(role, ToQColor(*back));
    widget.setPalette(palette);
    // Filling is switched off again when no background is set, so the parent shows through. Kinds
    // that paint themselves keep their setting.
    if (roles.fillsBackground) widget.setAutoFillBackground(back.has_value());
}

}  // namespace

void ApplyControlColours(QWidget& widget, ControlKind kind, const CDialog::ControlColours& colours) {
    Apply(widget, RolesOf(kind), colours);
}

void ApplyWindowColours(QWidget& window, const CDialog::ControlColours& colours) {
    // A top-level window is filled from its Window role anyway, so it needs no automatic filling.
    Apply(window, {{QPalette::WindowText}, {QPalette::Window}, false}, colours);
}

}  // namespace plat::qt
