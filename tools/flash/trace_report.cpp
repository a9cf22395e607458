#include "tools/flash/trace_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/unique_fd.h"
#include "platform/safe_file.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/json_object.h"

namespace quelb::flash {
namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

// The whole regular file at `path`: 0 or the errno value (EISDIR for a
// directory, plat::kNotRegularFileError for a FIFO, a device or a socket).
int ReadWholeFile(const std::string& path, std::string& bytes) {
    // Without blocking, so that a FIFO at the path cannot hold the open.
    const plat::posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return errno == ENXIO ? plat::kNotRegularFileError : errno;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return plat::kNotRegularFileError;
    char chunk[kReadChunkBytes];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string ReadErrorText(int error) {
    return error == plat::kNotRegularFileError ? "not a regular file" : std::strerror(error);
}

}  // namespace

int ReportTrace(const std::string& path, bool json, std::ostream& out, std::ostream& err) {
    const std::string shown = EscapeNonUtf8(path);
    std::string bytes;
    if (const int error = ReadWholeFile(path, bytes); error != 0) {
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
