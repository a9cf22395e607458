// The one line that shows a device's progress on a terminal: a bar with the
// percentage and the count of packets acknowledged, the rate and the time
// left during the data step; the step's caption before it, with the time
// waited for an answer while the handshake has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelb::flash {

struct Progress {
    std::string label;    // the port
    std::string caption;  // the step's caption in the user's language, UTF-8
    std::optional<std::int64_t> waitedMs;  // the handshake has had no answer for so long
    bool data = false;    // in the data step: the bar and the counts
    std::uint32_t packet = 0;  // acknowledged
    std::uint32_t packets = 0;
    std::uint32_t packetBytes = 0;
    std::uint32_t retries = 0;
    std::optional<double> bytesPerSecond;  // none until it can be told
};

// "[#####.....]": `percent` of `cells` filled.
std::string ProgressBar(int percent, int cells);

// `columns` wide at most; a double-width character is never cut.
std::string ProgressLine(const Progress& progress, int columns);

// The first characters of `utf8` that fill at most `columns` terminal
// columns (East Asian wide characters take two).
std::string FitColumns(std::string_view utf8, int columns);
// The terminal columns that `utf8` fills, by the same rule.
int ColumnsOf(std::string_view utf8);

// The one-column mark that stands for the characters a cut left out: "…".
inline constexpr std::string_view kEllipsis = "\xe2\x80\xa6";
// `utf8` when it fits `columns`; else its first characters and kEllipsis,
// together at most `columns` wide.
std::string FitColumnsMarked(std::string_view utf8, int columns);
// `utf8` when it fits `columns`; else kEllipsis and its last characters,
// together at most `columns` wide.
std::string FitEndColumns(std::string_view utf8, int columns);

}  // namespace quelb::flash
