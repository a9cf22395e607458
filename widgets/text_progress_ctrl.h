// CTextProgressCtrl: the main window's progress bar, which keeps its own
// range and position. Thread: the user-interface thread.
#pragma once

#include <cstdint>

#include "platform/wnd.h"

namespace quelb {

class CTextProgressCtrl : public plat::CProgressCtrl {
public:
    void SetBarRange(std::int32_t lower, std::int32_t upper);
    // The previous position, or -1 (and nothing stored) without a window.
    std::int32_t SetBarPos(std::int32_t position);

    std::int32_t Position() const { return m_nPosition; }
    std::int32_t Lower() const { return m_nLower; }
    std::int32_t Upper() const { return m_nUpper; }

private:
    std::int32_t m_nPosition = 0;
    std::int32_t m_nStep = 1;
    std::int32_t m_nUpper = 100;
    std::int32_t m_nLower = 0;
};

}  // namespace quelb
