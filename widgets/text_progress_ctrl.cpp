/*
 * Keeps a progress range, position and label, and paints them as a two-colour bar with centred
 * text. SetBarPos turns the position into a fraction and then a pixel width, and forces a paint
 * when that width differs from m_nDrawnWidth. OnPaint derives the same figures again from the
 * stored state, so a paint from any cause shows the current position. The text message handlers
 * keep the label in m_strLabel, which ProgressText prefers to the percentage.
 */
#include "widgets/text_progress_ctrl.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/cp936.h"
#include "platform/draw/region.h"
#include "platform/draw/sys_colours.h"
#include "platform/message_map.h"
#include "platform/paint_dc.h"
#include "resources/texts.h"
#include "widgets/offscreen_dc.h"

namespace quelb {
namespace {

constexpr plat::UINT kTextFormat = plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE;

// Truncation towards zero that saturates instead of overflowing for
// positions far outside the range.
std::int32_t TruncSaturated(double value) {
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    // The negated test also catches NaN, which fails every comparison and must not reach the cast.
    if (!(value > kMin)) return std::numeric_limits<std::int32_t>::min();
    if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// Clip regions are in device coordinates, while the rectangles are logical;
// an off-screen context's window origin sits at its clip box's corner.
plat::CRgn DeviceRegion(const plat::CDC& dc, const plat::CRect& logical) {
    // With the origin at x = 40, a logical bar from 0 to 75 becomes -40 to 35 in device
    // coordinates.
    const plat::CPoint org = dc.GetWindowOrg();
    plat::CRgn region;
    region.CreateRectRgn(logical.left - org.x, logical.top - org.y, logical.right - org.x, logical.bottom - org.y);
    return region;
}

}  // namespace

double BarFraction(std::int32_t position, std::int32_t lower, std::int32_t upper) {
    if (upper == lower) return 0.0;
    // Widening before subtracting keeps a range such as INT32_MIN to INT32_MAX from overflowing.
    return (static_cast<double>(position) - static_cast<double>(lower)) /
           (static_cast<double>(upper) - static_cast<double>(lower));
}

std::int32_t BarWidth(std::int32_t width, double fraction) {
    // Position 3 in 0..8 gives 0.375, so a 200-pixel client gets a 75-pixel bar.
    const std::int32_t w = TruncSaturated(static_cast<double>(width) * fraction);
    return w < 0 ? 0 : (w > width ? width : w);
}

plat::CString ProgressText(const plat::CString& label, double fraction) {
    if (!label.IsEmpty()) return label;
    // The fraction is not clamped as in BarWidth: position 150 in 0..100 reads 150 beside a full
    // bar.
    return plat::CString::Formatted(res::kTextProgressPercentFormat, TruncSaturated(fraction * 100.0));
}

CTextProgressCtrl::CTextProgressCtrl()
    : m_crBar(plat::GetSysColor(plat::COLOR_HIGHLIGHT)),
      m_crTrack(plat::GetSysColor(plat::COLOR_WINDOW)),
      m_crTextOnTrack(plat::GetSysColor(plat::COLOR_HIGHLIGHT)),
      m_crTextOnBar(plat::GetSysColor(plat::COLOR_WINDOW)) {}

const plat::MessageMapBase* CTextProgressCtrl::GetMessageMap() const {
    using T = CTextProgressCtrl;
    static const plat::MessageMap<T> map{
        plat::OnEraseBkgndEntry<&T::OnEraseBkgnd>(),
        plat::OnPaintEntry<&T::OnPaint>(),
        plat::OnSizeEntry<&T::OnSize>(),
        plat::OnMessage<&T::OnSetLabel>(plat::WM_SETTEXT),
        plat::OnMessage<&T::OnGetLabel>(plat::WM_GETTEXT),
    };
    return &map;
}

void CTextProgressCtrl::SetBarRange(std::int32_t lower, std::int32_t upper) {
    m_nLower = lower;
    m_nUpper = upper;
    ReportProgress(m_nLower, m_nUpper, m_nPosition);
}

std::int32_t CTextProgressCtrl::SetBarPos(std::int32_t position) {
    if (GetSafeHwnd() == nullptr) return -1;
    const std::int32_t old = m_nPosition;
    m_nPosition = position;
    ReportProgress(m_nLower, m_nUpper, m_nPosition);
    plat::CRect client;
    GetClientRect(&client);
    const std::int32_t width = BarWidth(client.Width(), BarFraction(m_nPosition, m_nLower, m_nUpper));
    // In a 200-pixel client with range 0..1000, positions 500 and 504 both give 100 pixels and
    // cause no redraw; 505 gives 101 and does.
    if (width != m_nDrawnWidth) {
        m_nDrawnWidth = width;
        RedrawWindow(plat::RDW_INVALIDATE | plat::RDW_ERASE | plat::RDW_UPDATENOW);
    }
    return old;
}

// Reports the background as erased, avoiding flicker, since OnPaint fills the client area with bar
// and track.
plat::BOOL CTextProgressCtrl::OnEraseBkgnd(plat::CDC*) { return plat::TRUE; }

void CTextProgressCtrl::OnPaint() {
    plat::CPaintDC paint(this);
    if (m_nLower >= m_nUpper) return;
    plat::CRect client;
    GetClientRect(&client);
    const double fraction = BarFraction(m_nPosition, m_nLower, m_nUpper);

    // Declared after `paint`, so it is destroyed first and copies its picture while the target
    // still exists.
    COffscreenDC dc(&paint);
    plat::CRect bar = client;
    bar.right = client.left + BarWidth(client.Width(), fraction);
    plat::CRect track = client;
    track.left = bar.right;
    dc.FillSolidRect(bar, m_crBar);
    dc.FillSolidRect(track, m_crTrack);
    if (!m_bShowPercent) return;

    const plat::CString text = ProgressText(m_strLabel, fraction);
    dc.SetBkMode(plat::TRANSPARENT);
    // The text is drawn twice in the same rectangle, so the glyphs coincide; each clip region lets
    // through only the part in its own colour.
    const plat::CRgn onBar = DeviceRegion(dc, bar);
    dc.SelectClipRgn(&onBar);
    dc.SetTextColor(m_crTextOnBar);
    dc.DrawText(text, client, kTextFormat);
    const plat::CRgn onTrack = DeviceRegion(dc, track);
    dc.SelectClipRgn(&onTrack);
    dc.SetTextColor(m_crTextOnTrack);
    dc.DrawText(text, client, kTextFormat);
    dc.SelectClipRgn(nullptr);
}

void CTextProgressCtrl::OnSize(plat::UINT, int, int) {
    Default();
    // No computed width equals -1, so the next SetBarPos repaints even if the bar's width is
    // unchanged.
    m_nDrawnWidth = -1;
}

plat::LRESULT CTextProgressCtrl::OnSetLabel(plat::WPARAM, plat::LPARAM lParam) {
    const plat::LRESULT result = Default();
    const char* text = reinterpret_cast<const char*>(lParam);
    // A null text counts as an empty label, which brings the percentage back.
    const bool changed = text == nullptr ? !m_strLabel.IsEmpty() : !(m_strLabel == text);
    if (changed) {
        m_strLabel = text == nullptr ? plat::CString() : plat::CString(text);
        Invalidate(plat::TRUE);
    }
    return result;
}

plat::LRESULT CTextProgressCtrl::OnGetLabel(plat::WPARAM wParam, plat::LPARAM lParam) {
    char* buffer = reinterpret_cast<char*>(lParam);
    // Rejecting zero also keeps the subtraction below from wrapping around.
    if (buffer == nullptr || wParam == 0) return 0;
    // The capacity in wParam includes the terminator, so 5 leaves at most 4 bytes of text. The
    // percentage is never returned here, only the label.
    const std::size_t count = plat::cp936::FitPrefix(m_strLabel.view(), static_cast<std::size_t>(wParam) - 1);
    std::memcpy(buffer, m_strLabel.c_str(), count);
    buffer[count] = '\0';
    return static_cast<plat::LRESULT>(count);
}

}  // namespace quelb
