#include "tools/flash/trace_report.h"


#include <cerrno>
#include <cstring>
#include <string>

#include "platform/safe_file.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/json_object.h"

namespace quelb::flash {
namespace {



std::string ReadErrorText(int error) {
    if (error == EFBIG) return "larger than " + std::to_string(kTraceMaxBytes >> 20) + " MiB";
    return error == plat::kNotRegularFileError ? "not a regular file" : std::strerror(error);
}

}  // namespace

int ReportTrace(const std::string& path, bool json, std::ostream& out, std::ostream& err) {
    const std::string shown = EscapeNonUtf8(path);
    std::string bytes;
    if (const int error = plat::ReadWholeFile(path, kTraceMaxBytes, true, bytes); error != 0) {
        err << "quelb-flash: cannot read the trace " << shown << ": " << ReadErrorText(error) << '\n';
        return kExitUsage;
    }
    std::string why;
    const std::optional<TraceTimeline> timeline = ReadTimeline(bytes, why);
    if (!timeline) {
        err << "quelb-flash: " << shown << ' ' << why << '\n';
        return kExitUsage;
    }
    if (json) PrintTraceJson(*timeline, out);
    else PrintTraceText(*timeline, out);
    return kExitSuccess;
}

}  // namespace quelb::flash
