#include "tools/flash/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace quelb::flash {
namespace {

constexpr int kBarColumns = 24;
constexpr std::uint32_t kPercent = 100;
constexpr double kBytesPerKiB = 1024.0;
constexpr int kSecondsPerMinute = 60;
constexpr std::int64_t kMsPerSecond = 1000;

// The code points that take two columns: Hangul, the CJK scripts and
// their punctuation, the full-width forms and the pictographs. The rest
// take one, the dashes and "…" of English texts too (a close enough rule
// for the Chinese texts and punctuation that the window shows).
struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};
constexpr CodeRange kWide[] = {
    {0x1100, 0x115F},    // Hangul Jamo
    {0x2E80, 0x303E},    // CJK radicals, ideographic punctuation
    {0x3041, 0xA4CF},    // kana, CJK ideographs, Yi
    {0xAC00, 0xD7A3},    // Hangul syllables
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFE30, 0xFE4F},    // CJK compatibility forms
    {0xFF00, 0xFF60},    // full-width forms
    {0xFFE0, 0xFFE6},    // full-width signs
    {0x1F300, 0x1F64F},  // pictographs, emoticons
    {0x1F900, 0x1F9FF},  // more pictographs
    {0x20000, 0x3FFFD},  // CJK ideographs beyond the first plane
};

int WidthOf(std::uint32_t codePoint) {
    for (const CodeRange& r : kWide)
        if (codePoint >= r.first && codePoint <= r.last) return 2;
    return 1;
}

std::uint32_t Percent(std::uint32_t acknowledged, std::uint32_t packets) {
    if (packets == 0) return kPercent;
    return std::min(kPercent, acknowledged * kPercent / packets);
}

// "1:05": minutes and seconds.
std::string MinutesAndSeconds(long seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / kSecondsPerMinute, seconds % kSecondsPerMinute);
    return text;
}

// "  9.7 KiB/s  0:05 left", or dashes while the rate is not known.
std::string RateAndTimeLeft(const Progress& p) {
    if (!p.bytesPerSecond || *p.bytesPerSecond <= 0) return "  --.- KiB/s  -:-- left";
    const std::uint32_t remaining = p.packets > p.packet ? p.packets - p.packet : 0;
    const double seconds = static_cast<double>(remaining) * p.packetBytes / *p.bytesPerSecond;
    const long whole = static_cast<long>(seconds + 0.5);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%6.1f KiB/s  ", *p.bytesPerSecond / kBytesPerKiB);
    return rate + MinutesAndSeconds(whole) + " left";
}

// The bytes of the UTF-8 sequence that starts with `lead`.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

std::uint32_t CodePoint(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
    switch (s.size()) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// The bytes of the character at `at` and the columns it takes.
std::pair<std::size_t, int> CharacterAt(std::string_view utf8, std::size_t at) {
    const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
    return {length, WidthOf(CodePoint(utf8.substr(at, length)))};
}

// The bytes of the characters that fill at most `columns`, and the columns
// they fill.
std::pair<std::size_t, int> Fit(std::string_view utf8, int columns) {
    std::size_t at = 0;
    int used = 0;
    while (at < utf8.size()) {
        const auto [length, width] = CharacterAt(utf8, at);
        if (used + width > columns) break;
        used += width;
        at += length;
    }
    return {at, used};
}

}  // namespace

std::string ProgressBar(int percent, int cells) {
    const int filled = std::clamp(percent, 0, static_cast<int>(kPercent)) * cells / static_cast<int>(kPercent);
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(cells - filled), '.') + "]";
}

std::string FitColumns(std::string_view utf8, int columns) { return std::string(utf8.substr(0, Fit(utf8, columns).first)); }

int ColumnsOf(std::string_view utf8) {
    return Fit(utf8, static_cast<int>(std::min<std::size_t>(utf8.size() * 2, 1 << 30))).second;
}

std::string FitColumnsMarked(std::string_view utf8, int columns) {
    if (ColumnsOf(utf8) <= columns) return std::string(utf8);
    if (columns < ColumnsOf(kEllipsis)) return {};
    return FitColumns(utf8, columns - ColumnsOf(kEllipsis)) + std::string(kEllipsis);
}

std::string FitEndColumns(std::string_view utf8, int columns) {
    const int all = ColumnsOf(utf8);
    if (all <= columns) return std::string(utf8);
    if (columns < ColumnsOf(kEllipsis)) return {};
    // Leave out the first characters until the rest fits beside the mark.
    const int keep = columns - ColumnsOf(kEllipsis);
    std::size_t at = 0;
    for (int left = all; left > keep && at < utf8.size();) {
        const auto [length, width] = CharacterAt(utf8, at);
        left -= width;
        at += length;
    }
    return std::string(kEllipsis) + std::string(utf8.substr(at));
}

std::string ProgressLine(const Progress& p, int columns) {
    std::string line = p.label + "  ";
    if (p.data) {
        const std::uint32_t percent = Percent(p.packet, p.packets);
        char counts[64];
        std::snprintf(counts, sizeof counts, " %3u%%  %u/%u packets  ", static_cast<unsigned>(percent),
                      static_cast<unsigned>(std::min(p.packet, p.packets)), static_cast<unsigned>(p.packets));
        line += ProgressBar(static_cast<int>(percent), kBarColumns) + counts + RateAndTimeLeft(p);
        if (p.retries > 0) line += "  retries " + std::to_string(p.retries);
    } else {
        line += p.caption;
        if (p.waitedMs) line += "  " + MinutesAndSeconds(static_cast<long>(*p.waitedMs / kMsPerSecond));
    }
    return FitColumns(line, columns);
}

}  // namespace quelb::flash
