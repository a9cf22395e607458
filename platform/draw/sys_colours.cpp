/*
 * Keeps one process-wide table of colours that GetSysColor reads and SetSysColor overwrites, both
 * checking the index first.
 */
#include "platform/draw/sys_colours.h"

#include <array>
#include <cstddef>

namespace plat {
namespace {

constexpr int kIndexCount = 31;

constexpr std::array<COLORREF, kIndexCount> DefaultPalette() {
    std::array<COLORREF, kIndexCount> palette{};
    // The fill must come before the named entries, or it would overwrite them.
    palette.fill(kDefaultSysColour);
    palette[COLOR_WINDOW] = RGB(255, 255, 255);
    palette[COLOR_WINDOWTEXT] = RGB(0, 0, 0);
    palette[COLOR_HIGHLIGHT] = RGB(0, 120, 215);
    palette[COLOR_HIGHLIGHTTEXT] = RGB(255, 255, 255);
    palette[COLOR_BTNFACE] = RGB(240, 240, 240);
    palette[COLOR_GRAYTEXT] = RGB(109, 109, 109);
    palette[COLOR_BTNTEXT] = RGB(0, 0, 0);
    return palette;
}

// The initialiser is a constant expression, so the table is ready before constructors of other
// global objects can ask for a colour.
std::array<COLORREF, kIndexCount> g_palette = DefaultPalette();

bool InTable(int index) { return index >= 0 && index < kIndexCount; }

}  // namespace

COLORREF GetSysColor(int index) {
    return InTable(index) ? g_palette[static_cast<std::size_t>(index)] : kDefaultSysColour;
}

void SetSysColor(int index, COLORREF colour) {
    if (InTable(index)) g_palette[static_cast<std::size_t>(index)] = colour;
}

}  // namespace plat
