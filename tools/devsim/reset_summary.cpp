/*
 * Names the output file of a finished download, writes the image there and words the one-line
 * result. The errno value from WriteImageFile goes into SummaryLine, where any value but 0 turns
 * the line into a failure message.
 */
#include "tools/devsim/reset_summary.h"

#include <cstdio>
#include <filesystem>

#include "platform/safe_file.h"

namespace quelb::devsim {

namespace {

constexpr std::size_t kSummaryChars = 160;
constexpr const char* kOutputSuffix = ".received.bin";

}  // namespace

std::string DefaultOutputPath(const std::string& portDirectory, const std::string& portName,
                              const std::string& devicePath) {
    // Only the last part of the device path is used: "/dev/ttyS3" with no port name gives
    // "ttyS3.received.bin".
    const std::string name = portName.empty() ? std::filesystem::path(devicePath).filename().string() : portName;
    return (portDirectory.empty() ? std::string(".") : portDirectory) + "/" + name + kOutputSuffix;
}

int WriteImageFile(const std::string& path, const std::vector<std::uint8_t>& image) {
    return plat::ReplaceFile(path, image.data(), image.size());
}

std::string SummaryLine(const ResetReport& report, const std::string& path, int writeError) {
    char text[kSummaryChars];
    // The numbers take at most 107 characters, three of them with 20 digits, so 160 hold them; the
    // path is appended as a string and may be of any length.
    std::snprintf(text, sizeof text, "reset: %zu bytes, %llu packets, %llu retries, crc16 0x%04x",
                  report.image.size(), static_cast<unsigned long long>(report.packets),
                  static_cast<unsigned long long>(report.retries), static_cast<unsigned>(report.crc16 & 0xFFFFu));
    if (writeError != 0) return text + (", not written to " + path + " (see the error above)");
    return text + (" -> " + path);
}

}  // namespace quelb::devsim
