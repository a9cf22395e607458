// DrawText: line breaking, alignment and the two passes of background and
// glyphs.
#include <cstddef>
#include <vector>

#include "platform/cp936.h"
#include "platform/draw/dc.h"
#include "platform/draw/device_coords.h"
#include "platform/draw/text_renderer.h"

namespace plat {
namespace {

// The lines of a text broken at CR, LF and CR LF, never inside a
// double-byte character.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c != '\r' && c != '\n') {
            // A lead byte takes the next byte with it. At the very end of the text it counts as
            // one, so pos never passes the size.
            pos += (cp936::IsLeadByte(static_cast<unsigned char>(c)) && pos + 1 < text.size()) ? 2 : 1;
            continue;
        }
        lines.push_back(text.substr(start, pos - start));
        pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        start = pos;
    }
    // The rest is pushed even when empty: an empty text gives one line, and "a" followed by CR LF
    // gives two, so a trailing break adds to the height.
    lines.push_back(text.substr(start));
    return lines;
}

long long AlignedStart(long long start, long long room, long long extent, bool centred) {
    // With start 10 and room 100, an extent of 40 starts at 40. An extent of 120 starts at 0, so
    // text that is too wide sticks out equally on both sides.
    return centred ? start + (room - extent) / 2 : start;
}

}  // namespace

int CDC::DrawText(std::string_view cp936Text, const CRect& rect, UINT format) {
    // Measuring falls back to the process's renderer, so the height can be asked for without a
    // surface.
    const auto measure = [this](std::string_view line) {
        return m_surface ? m_surface->MeasureText(line) : CurrentTextRenderer().Measure(line);
    };
    const bool single = (format & DT_SINGLELINE) != 0;
    const std::vector<std::string_view> lines =
        single ? std::vector<std::string_view>{cp936Text} : SplitLines(cp936Text);
    const CRect device = ToDevice(rect);
    CRect clip = DeviceClip();
    if (!(format & DT_NOCLIP)) clip = CRect::Intersect(clip, device);

    long long total = 0;
    for (std::string_view line : lines) {
        const CSize extent = measure(line);
        const long long x = AlignedStart(device.left, device.Width(), extent.cx, (format & DT_CENTER) != 0);
        // DT_VCENTER counts only together with DT_SINGLELINE; otherwise lines stack down from the
        // top by the heights so far.
        const long long y = (single && (format & DT_VCENTER))
                                ? AlignedStart(device.top, device.Height(), extent.cy, true)
                                : device.top + total;
        // The height is added before the skip below, so the result also covers lines that are not
        // painted.
        total += extent.cy;
        if (!m_surface || clip.IsRectEmpty()) continue;
        const CRect box = coords::RectAt(x, y, extent.cx, extent.cy);
        // The background must come first, since the fill would cover glyphs already drawn.
        if (m_bkMode == OPAQUE) m_surface->FillRect(CRect::Intersect(box, clip), m_bkColour);
        m_surface->DrawText(CPoint{box.left, box.top}, line, m_textColour, clip);
    }
    return coords::Saturate(total);
}

}  // namespace plat
