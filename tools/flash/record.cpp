#include "tools/flash/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "tools/flash/event_sink.h"

namespace quelb::flash {
namespace {

constexpr mode_t kRecordMode = 0666;  // before the umask

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string RecordLine(const JsonObject& result, std::time_t finished) {
    char when[32] = "";
    if (const std::tm* utc = std::gmtime(&finished)) std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", utc);
    JsonObject line;
    line.SetNumber(kFieldSchema, kSchemaVersion).Set("time", when);
    line.SetAll(result, {kFieldSchema, kFieldEvent, kFieldElapsedMs});
    return line.Serialize();
}

int CheckRecordFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, kRecordMode);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int AppendRecord(const std::string& path, const std::string& line) {
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "a"));
    if (!file) return errno != 0 ? errno : EIO;
    const std::string whole = line + "\n";
    // Unbuffered, so that the line goes out in one write and lines of
    // devices flashed at the same time never mix.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    if (std::fwrite(whole.data(), 1, whole.size(), file.get()) != whole.size()) return errno != 0 ? errno : EIO;
    return 0;
}

}  // namespace quelb::flash
