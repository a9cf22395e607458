#include "tools/flash/trace_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/unique_fd.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/json_object.h"

namespace quelb::flash {
namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

// The whole file at `path`: 0 or the errno value (EISDIR for a directory).
int ReadWholeFile(const std::string& path, std::string& bytes) {
    const plat::posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return errno;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    char chunk[kReadChunkBytes];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace

int ReportTrace(const std::string& path, bool json, std::ostream& out, std::ostream& err) {
    const std::string shown = EscapeNonUtf8(path);
    std::string bytes;
    if (const int error = ReadWholeFile(path, bytes); error != 0) {
        err << "quelb-flash: cannot read the trace " << shown << ": " << std::strerror(error) << '\n';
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
