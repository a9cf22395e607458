/*
 * Checks the table of system colours: its starting values, replacing one entry, and the fallback
 * colour for indexes it does not serve.
 */
#include "platform/draw/sys_colours.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(SysColours, StartWithALightPalette) {
    struct Case {
        int index;
        COLORREF colour;
    };
    // Index 0 has no colour of its own here and gives the same fallback as -1 and 1000.
    const Case cases[] = {
        {COLOR_WINDOW, RGB(255, 255, 255)},     {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
        {COLOR_HIGHLIGHT, RGB(0, 120, 215)},    {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
        {COLOR_BTNFACE, RGB(240, 240, 240)},    {COLOR_GRAYTEXT, RGB(109, 109, 109)},
        {COLOR_BTNTEXT, RGB(0, 0, 0)},          {0, kDefaultSysColour},
        {-1, kDefaultSysColour},                {1000, kDefaultSysColour},
    };
    for (const Case& c : cases) EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
}

TEST(SysColours, BackendCanReplaceAColour) {
    // The table is shared by the whole process, so the original is kept and put back for tests
    // that run later.
    const COLORREF original = GetSysColor(COLOR_HIGHLIGHT);
    SetSysColor(COLOR_HIGHLIGHT, RGB(1, 2, 3));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(1, 2, 3));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    SetSysColor(COLOR_HIGHLIGHT, original);

    // Writes outside the table are dropped, and the fallback itself must not change.
    SetSysColor(-1, RGB(1, 2, 3));
    SetSysColor(1000, RGB(1, 2, 3));
    EXPECT_EQ(GetSysColor(-1), kDefaultSysColour);
    EXPECT_EQ(GetSysColor(1000), kDefaultSysColour);
}

}  // namespace
}  // namespace plat
