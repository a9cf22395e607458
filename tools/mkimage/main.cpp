// quelb-mkimage: makes a firmware image for the upgrade window. See --help.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "tools/mkimage/exit_codes.h"
#include "tools/mkimage/image_file.h"
#include "tools/mkimage/image_layout.h"
#include "tools/mkimage/options.h"
#include "tools/mkimage/program_pattern.h"

namespace {

using namespace quelb::mkimage;

constexpr int kCrcHexDigits = 4;

void PrintError(const std::string& text) { std::fprintf(stderr, "quelb-mkimage: %s\n", text.c_str()); }

// The program data, or an exit code.
int ReadProgram(const Options& o, std::vector<std::uint8_t>& program) {
    // ParseOptions lets through exactly one of the two sources, so without a pattern payloadPath
    // has a value and may be dereferenced below.
    if (o.patternBytes) {
        program = PatternBytes(*o.patternBytes);
        return kExitSuccess;
    }
    const FileBytes file = ReadFileBytes(*o.payloadPath, kMaxProgramBytes);
    // Checked before the size, because a file that could not be opened also has no bytes and would
    // be reported as empty.
    if (file.error != 0) {
        PrintError("cannot read " + *o.payloadPath + ": " + ErrorText(file.error));
        return kExitIo;
    }
    if (file.tooLarge) {
        PrintError(*o.payloadPath + " is more than the window loads (" + std::to_string(kMaxProgramBytes) +
                   " bytes of program data)");
        // The file was readable but its content is refused, so this counts as bad input and not as
        // an I/O error.
        return kExitUsage;
    }
    if (file.bytes.empty()) {
        PrintError(*o.payloadPath + " is empty; the window refuses an image without program data");
        return kExitUsage;
    }
    program = file.bytes;
    return kExitSuccess;
}

// The program data is read and checked before the output is touched, so refused input leaves an
// existing image as it was. Each failure is printed where it is found, ReadProgram's own included,
// and here only its code is passed on.
int Main(const std::vector<std::string>& args) {
    const ParsedOptions parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        PrintError(parsed.error);
        return kExitUsage;
    }
    if (parsed.request != Request::Make) {
        std::fputs(parsed.text.c_str(), stdout);
        return kExitSuccess;
    }
    const Options& o = parsed.options;
    std::vector<std::uint8_t> program;
    if (const int code = ReadProgram(o, program); code != kExitSuccess) return code;
    const std::vector<std::uint8_t> image = BuildImage(o.hardware, o.software, program);
    if (const int error = WriteFileReplacing(o.outputPath, image); error != 0) {
        PrintError("cannot write " + o.outputPath + ": " + ErrorText(error));
        return kExitIo;
    }
    // The same range that BuildImage summed, all but the trailer, so the CRC printed equals the
    // one stored in the image.
    const auto covered = static_cast<std::uint32_t>(image.size() - quelb::kImageTrailerBytes);
    const std::uint32_t crc = quelb::Crc16(image.data(), covered);
    // %0*X takes its width from kCrcHexDigits, so a CRC of 0x2B prints as 002B.
    std::printf("%s: %zu bytes, %zu of program data, CRC-16 %0*X\n", o.outputPath.c_str(), image.size(),
                program.size(), kCrcHexDigits, crc);
    return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Skips the program name, which ParseOptions does not expect.
        return Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {  // no memory for the image
        PrintError(e.what());
        return kExitIo;
    }
}
