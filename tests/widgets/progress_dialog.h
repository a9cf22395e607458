// A one-control dialog whose painted control carries a CTextProgressCtrl,
// and the picture such a control should show, for the progress bar tests.
#pragma once

#include <string>

#include "platform/dialog.h"
#include "platform/draw/dc.h"
#include "platform/draw/raster_surface.h"
#include "platform/draw/sys_colours.h"
#include "platform/headless/headless_system.h"
#include "platform/resources.h"
#include "widgets/text_progress_ctrl.h"

namespace quelb::testing {

inline constexpr int kDialogId = 600;
inline constexpr int kBarId = 1001;

class ProgressResources final : public plat::IResourceModule {
public:
    ProgressResources() {
        m_dialog.id = kDialogId;
        m_dialog.caption = "Progress";
        m_dialog.size = {120, 30};
        // The layout's own text must not become the label.
        m_dialog.controls = {
            {kBarId, plat::ControlKind::ProgressBar, "Progress1", {5, 5, 105, 15}, 0, 0, {}, {}},
        };
        plat::SetResourceModule(this);
    }
    ~ProgressResources() override { plat::SetResourceModule(nullptr); }
    const plat::DialogTemplate* FindDialog(int id) const override { return id == kDialogId ? &m_dialog : nullptr; }
    plat::HICON FindIcon(int, int) const override { return nullptr; }
    bool FindString(int, plat::CString&) const override { return false; }

private:
    plat::DialogTemplate m_dialog;
};

class ProgressDialog : public plat::CDialog {
public:
    ProgressDialog() : plat::CDialog(kDialogId) {}
    CTextProgressCtrl m_bar;

protected:
    void DoDataExchange(plat::CDataExchange* dx) override { plat::DDX_Control(dx, kBarId, m_bar); }
};

// The picture of a bar of `width` x `height` at `fraction` with `label`:
// glyph pixels in the text colour of the side they are on, the rest in the
// bar's or the track's colour.
inline plat::RasterSurface ExpectedPicture(int width, int height, double fraction, const plat::CString& label = {}) {
    const plat::COLORREF bar = plat::GetSysColor(plat::COLOR_HIGHLIGHT);
    const plat::COLORREF track = plat::GetSysColor(plat::COLOR_WINDOW);
    const plat::COLORREF glyph = plat::RGB(1, 2, 3);
    plat::RasterSurface mask(width, height);
    {
        plat::CDC dc(&mask, mask.Bounds());
        dc.SetBkMode(plat::TRANSPARENT);
        dc.SetTextColor(glyph);
        dc.DrawText(ProgressText(label, fraction), mask.Bounds(),
                    plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
    }
    const int edge = BarWidth(width, fraction);
    plat::RasterSurface out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool onBar = x < edge;
            const bool isGlyph = mask.GetPixel(x, y) == glyph;
            out.SetPixel(x, y, isGlyph ? (onBar ? track : bar) : (onBar ? bar : track));
        }
    return out;
}

// The first differing pixel as "x,y", or empty when `part` of both is equal.
inline std::string FirstDifference(const plat::RasterSurface& a, const plat::RasterSurface& b,
                                   const plat::CRect& part) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return "size";
    for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return std::to_string(x) + "," + std::to_string(y);
    return {};
}

}  // namespace quelb::testing
