#include "widgets/text_progress_ctrl.h"

namespace quelb {

void CTextProgressCtrl::SetBarRange(std::int32_t lower, std::int32_t upper) {
    m_nLower = lower;
    m_nUpper = upper;
}

std::int32_t CTextProgressCtrl::SetBarPos(std::int32_t position) {
    if (GetSafeHwnd() == nullptr) return -1;
    const std::int32_t old = m_nPosition;
    m_nPosition = position;
    return old;
}

}  // namespace quelb
