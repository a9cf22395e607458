#include "tools/flash/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace quelb::flash {
namespace {

constexpr int kBarColumns = 24;
constexpr std::uint32_t kPercent = 100;
constexpr double kBytesPerKiB = 1024.0;
constexpr int kSecondsPerMinute = 60;

// Code points from here on take two columns (a close enough rule for the
// Chinese texts and punctuation that the window shows).
constexpr std::uint32_t kFirstWide = 0x1100;

// The window's own percentage: packet k of the last index.
std::uint32_t Percent(std::uint32_t packet, std::uint32_t packets) {
    if (packets <= 1) return kPercent;
    return std::min(kPercent, packet * kPercent / (packets - 1));
}

// "  9.7 KiB/s  0:05 left", or dashes while the rate is not known.
std::string RateAndTimeLeft(const Progress& p) {
    if (!p.bytesPerSecond || *p.bytesPerSecond <= 0) return "  --.- KiB/s  -:-- left";
    const std::uint32_t remaining = p.packets > p.packet ? p.packets - p.packet : 0;
    const double seconds = static_cast<double>(remaining) * p.packetBytes / *p.bytesPerSecond;
    const long whole = static_cast<long>(seconds + 0.5);
    char text[64];
    std::snprintf(text, sizeof text, "%6.1f KiB/s  %ld:%02ld left", *p.bytesPerSecond / kBytesPerKiB,
                  whole / kSecondsPerMinute, whole % kSecondsPerMinute);
    return text;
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

// The bytes of the characters that fill at most `columns`, and the columns
// they fill.
std::pair<std::size_t, int> Fit(std::string_view utf8, int columns) {
    std::size_t at = 0;
    int used = 0;
    while (at < utf8.size()) {
        const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
        const int width = CodePoint(utf8.substr(at, length)) >= kFirstWide ? 2 : 1;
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
    }
    return FitColumns(line, columns);
}

}  // namespace quelb::flash
