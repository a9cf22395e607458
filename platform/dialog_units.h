// Dialog units to pixels. A horizontal unit is a quarter of the dialog
// font's average character width, a vertical unit an eighth of its height,
// so that a layout keeps its proportions with any font. Pure, any thread.
#pragma once

#include "platform/types.h"

namespace plat {

struct DialogBaseUnits {
    int averageCharWidth = 7;  // pixels
    int charHeight = 14;       // pixels
};

constexpr int DialogXToPixels(int x, const DialogBaseUnits& base) {
    return (x * base.averageCharWidth * 2 + 4) / 8;  // x * width / 4, rounded
}
constexpr int DialogYToPixels(int y, const DialogBaseUnits& base) {
    return (y * base.charHeight * 2 + 8) / 16;  // y * height / 8, rounded
}
constexpr CRect DialogRectToPixels(const CRect& r, const DialogBaseUnits& base) {
    return {DialogXToPixels(r.left, base), DialogYToPixels(r.top, base), DialogXToPixels(r.right, base),
            DialogYToPixels(r.bottom, base)};
}

}  // namespace plat
