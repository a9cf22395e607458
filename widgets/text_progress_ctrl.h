// CTextProgressCtrl: the main window's progress bar, which keeps its own
// range and position and paints a bar, its track and a centred text (the
// window text when set, else the percentage) whose colour changes exactly
// where the bar's edge passes under it. Thread: the user-interface thread.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/draw/dc.h"
#include "platform/types.h"
#include "platform/wnd.h"

namespace quelb {

// (position - lower) / (upper - lower) in double precision; 0 for an empty
// range.
double BarFraction(std::int32_t position, std::int32_t lower, std::int32_t upper);
// The bar's width in pixels for a client `width`, truncated, kept within
// 0..width.
std::int32_t BarWidth(std::int32_t width, double fraction);
// `label` when it is not empty, else the truncated percentage of `fraction`.
plat::CString ProgressText(const plat::CString& label, double fraction);

class CTextProgressCtrl : public plat::CProgressCtrl {
public:
    CTextProgressCtrl();

    void SetBarRange(std::int32_t lower, std::int32_t upper);
    // The previous position, or -1 (and nothing stored) without a window.
    // Repaints at once only when the bar's width in pixels changes.
    std::int32_t SetBarPos(std::int32_t position);

    std::int32_t Position() const { return m_nPosition; }
    std::int32_t Lower() const { return m_nLower; }
    std::int32_t Upper() const { return m_nUpper; }
    const plat::CString& Label() const { return m_strLabel; }
    std::int32_t DrawnWidth() const { return m_nDrawnWidth; }

protected:
    const plat::MessageMapBase* GetMessageMap() const override;

private:
    plat::BOOL OnEraseBkgnd(plat::CDC* dc);
    void OnPaint();
    void OnSize(plat::UINT type, int cx, int cy);
    plat::LRESULT OnSetLabel(plat::WPARAM wParam, plat::LPARAM lParam);
    plat::LRESULT OnGetLabel(plat::WPARAM wParam, plat::LPARAM lParam);

    std::int32_t m_nPosition = 0;
    std::int32_t m_nStep = 1;
    std::int32_t m_nUpper = 100;
    std::int32_t m_nLower = 0;
    plat::CString m_strLabel;
    plat::BOOL m_bShowPercent = plat::TRUE;
    std::int32_t m_nDrawnWidth = -1;
    plat::COLORREF m_crBar;
    plat::COLORREF m_crTrack;
    plat::COLORREF m_crTextOnTrack;
    plat::COLORREF m_crTextOnBar;
};

}  // namespace quelb
