// COLORREF (0x00BBGGRR) to QColor and back. Pure, any thread.
#pragma once

#include <QColor>

#include "platform/types.h"

namespace plat::qt {

inline QColor ToQColor(COLORREF c) {
    return QColor(static_cast<int>(GetRValue(c)), static_cast<int>(GetGValue(c)), static_cast<int>(GetBValue(c)));
}

inline COLORREF FromQColor(const QColor& c) {
    return RGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue()));
}

}  // namespace plat::qt
