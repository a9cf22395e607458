// CTextProgressCtrl: the main window's progress bar, which keeps its own
// range and position and paints a bar, its track and a centred text (its
// label when set, else the percentage) whose colour changes exactly where
// the bar's edge passes under it. Assistive tools read it as a progress
// bar with its range and position (text_progress_accessible.h).
// Thread: the user-interface thread.
#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>

#include "platform/cstring.h"

namespace quelb {

// (position - lower) / (upper - lower) in double precision; 0 for an empty
// range.
double BarFraction(std::int32_t position, std::int32_t lower, std::int32_t upper);
// The bar's width in pixels for a client `width`, truncated, kept within
// 0..width.
std::int32_t BarWidth(std::int32_t width, double fraction);
// `label` when it is not empty, else the truncated percentage of `fraction`.
plat::CString ProgressText(const plat::CString& label, double fraction);

class CTextProgressCtrl final : public QWidget {
public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);

    void SetBarRange(std::int32_t lower, std::int32_t upper);
    // The previous position. Repaints at once only when the bar's width in
    // pixels changes.
    std::int32_t SetBarPos(std::int32_t position);
    // Shown instead of the percentage while not empty.
    void SetLabel(const plat::CString& label);

    std::int32_t Position() const { return m_nPosition; }
    std::int32_t Lower() const { return m_nLower; }
    std::int32_t Upper() const { return m_nUpper; }
    const plat::CString& Label() const { return m_strLabel; }
    std::int32_t DrawnWidth() const { return m_nDrawnWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void TakeColours();
    // Tells assistive tools the position, as the bar now holds it.
    void AnnounceValue();

    std::int32_t m_nPosition = 0;
    std::int32_t m_nStep = 1;
    std::int32_t m_nUpper = 100;
    std::int32_t m_nLower = 0;
    plat::CString m_strLabel;
    bool m_bShowPercent = true;
    std::int32_t m_nDrawnWidth = -1;
    QColor m_crBar;
    QColor m_crTrack;
    QColor m_crTextOnTrack;
    QColor m_crTextOnBar;
};

}  // namespace quelb
