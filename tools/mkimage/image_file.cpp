/*
 * Reads a file into memory up to a limit, and leaves replacing a file and wording its errors to
 * the platform layer. A failed open or read comes back as an errno value in the result.
 */
#include "tools/mkimage/image_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/safe_file.h"

namespace quelb::mkimage {
namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

// The stream library reports no reason; the system call under it left errno.
int LastErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

FileBytes ReadFileBytes(const std::string& path, std::uint64_t maxBytes) {
    FileBytes result;
    std::error_code ec;
    // On some systems a directory opens as a stream and fails only when read, so it is refused
    // beforehand.
    if (std::filesystem::is_directory(path, ec)) {
        result.error = EISDIR;
        return result;
    }
    // Cleared so that LastErrorOr cannot report what an earlier call left behind.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = LastErrorOr(EIO);
        return result;
    }
    char chunk[kReadChunkBytes];
    // The last chunk is usually short: read() fails, but gcount() is above zero and the bytes
    // still count.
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
    return plat::ReplaceFile(path, bytes.data(), bytes.size());
}

std::string ErrorText(int error) { return plat::WriteErrorText(error); }

}  // namespace quelb::mkimage
