#include "tools/mkimage/image_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace quelb::mkimage {
namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;
constexpr char kTemporarySuffix[] = ".tmp";

// The stream library reports no reason; the system call under it left errno.
int LastErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

int WriteStream(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return LastErrorOr(EIO);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out ? 0 : LastErrorOr(EIO);
}

}  // namespace

FileBytes ReadFileBytes(const std::string& path, std::uint64_t maxBytes) {
    FileBytes result;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        result.error = EISDIR;
        return result;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = LastErrorOr(EIO);
        return result;
    }
    char chunk[kReadChunkBytes];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        result.bytes.insert(result.bytes.end(), chunk, chunk + in.gcount());
        if (result.bytes.size() > maxBytes) {
            result.tooLarge = true;
            return result;
        }
    }
    if (in.bad()) result.error = LastErrorOr(EIO);
    return result;
}

int WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temporary = path + kTemporarySuffix;
    std::error_code ignored;
    if (const int error = WriteStream(temporary, bytes); error != 0) {
        std::filesystem::remove(temporary, ignored);
        return error;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) std::filesystem::remove(temporary, ignored);
    return ec.value();
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

}  // namespace quelb::mkimage
