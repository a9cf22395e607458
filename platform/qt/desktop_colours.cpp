/*
 * Copies selected palette colours into the system colour table, one entry at a time; entries not
 * named here keep their values. It is a one-time copy, so a later palette change needs another
 * call.
 */
#include "platform/qt/desktop_colours.h"

#include <QPalette>

#include "platform/draw/sys_colours.h"
#include "platform/qt/qt_colour.h"

namespace plat::qt {

void TakeDesktopColours(const QPalette& palette) {
    SetSysColor(COLOR_HIGHLIGHT, FromQColor(palette.color(QPalette::Highlight)));
    SetSysColor(COLOR_HIGHLIGHTTEXT, FromQColor(palette.color(QPalette::HighlightedText)));
    // Base is the ground behind editable text, whereas Window is the dialog surface and therefore
    // supplies COLOR_BTNFACE.
    SetSysColor(COLOR_WINDOW, FromQColor(palette.color(QPalette::Base)));
    SetSysColor(COLOR_WINDOWTEXT, FromQColor(palette.color(QPalette::Text)));
    SetSysColor(COLOR_BTNFACE, FromQColor(palette.color(QPalette::Window)));
    SetSysColor(COLOR_BTNTEXT, FromQColor(palette.color(QPalette::ButtonText)));
    SetSysColor(COLOR_GRAYTEXT, FromQColor(palette.color(QPalette::Disabled, QPalette::Text)));
}

}  // namespace plat::qt
