/*
 * Serves a hex dump line by line. Line count, total length and widest line are computed from the
 * byte count alone, and a line is formatted only when it is asked for.
 */
#include "image/preview_text.h"

#include <algorithm>

#include "image/preview_line.h"

namespace quelb {
namespace {

constexpr std::size_t kLineEndChars = 2;  // CR LF

std::size_t LineChars(std::size_t bytes) { return bytes == 0 ? 0 : kPreviewCharColumn + bytes + kLineEndChars; }

class PreviewLines final : public plat::ILineSource {
public:
    PreviewLines(std::shared_ptr<const std::uint8_t[]> bytes, std::uint32_t length)
        : m_bytes(std::move(bytes)), m_length(length) {}

    std::size_t LineCount() const override { return DumpLines() + 1; }

    // Must equal the sum of what Line returns: 20 bytes give one full line of 76 characters and
    // one of 58 + 4 + 2 = 64, so 140.
    std::size_t Length() const override {
        return m_length / kPreviewBytesPerLine * kPreviewLineMaxChars + LineChars(m_length % kPreviewBytesPerLine);
    }

    std::size_t WidestLine() const override {
        const std::size_t widest = std::min<std::size_t>(m_length, kPreviewBytesPerLine);
        return widest == 0 ? 0 : LineChars(widest) - kLineEndChars;
    }

    // The view points into scratch, so it holds only until scratch is changed or destroyed. An
    // index past the dump gives an empty line.
    std::string_view Line(std::size_t index, std::string& scratch) const override {
        if (index >= DumpLines()) return {};
        const std::size_t at = index * kPreviewBytesPerLine;
        const std::size_t n = std::min<std::size_t>(kPreviewBytesPerLine, m_length - at);
        scratch.resize(kPreviewLineMaxChars);
        const std::size_t chars =
            FormatPreviewLine(scratch.data(), static_cast<std::uint32_t>(at), m_bytes.get() + at, n);
        return std::string_view(scratch).substr(0, chars);
    }

private:
    // Rounds up, so 17 bytes need 2 lines and 0 bytes none.
    std::size_t DumpLines() const { return (std::size_t{m_length} + kPreviewBytesPerLine - 1) / kPreviewBytesPerLine; }

    std::shared_ptr<const std::uint8_t[]> m_bytes;
    std::uint32_t m_length;
};

}  // namespace

plat::CLineText PreviewText(std::shared_ptr<const std::uint8_t[]> bytes, std::uint32_t length) {
    // Length 0 keeps Line from ever reading through a null pointer; the text is then one empty
    // line.
    if (bytes == nullptr) length = 0;
    return plat::CLineText(std::make_shared<PreviewLines>(std::move(bytes), length));
}

}  // namespace quelb
