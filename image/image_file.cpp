#include "image/image_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

#include "image/image_check.h"
#include "resources/texts.h"

namespace quelb {
namespace {

constexpr plat::UINT kOpenFlags = plat::CFile::modeRead | plat::CFile::shareDenyRead | plat::CFile::typeBinary;
constexpr char kImageExtension[] = ".bin";  // compared byte for byte, case-sensitively
// Leaves room for the slack, so that length plus slack still fits the 32-bit buffer size.
constexpr std::uint64_t kMaxImageBytes = std::numeric_limits<std::uint32_t>::max() - kImageSlackBytes;
constexpr std::uint32_t kVersionFieldOffsets[2] = {0, kTextFieldBytes};
constexpr std::uint32_t kReadPieceBytes = 4 * 1024 * 1024;

}  // namespace

const char* RefusalText(ImageRefusal refusal) {
    switch (refusal) {
    case ImageRefusal::None: return "";
    case ImageRefusal::NotBinName: return res::kTextMsgNotBinFile;
    case ImageRefusal::CannotOpen:
    case ImageRefusal::TooLarge:
    case ImageRefusal::Changed: return res::kTextMsgOpenBinFailed;
    case ImageRefusal::Damaged: return res::kTextMsgFileDamaged;
    case ImageRefusal::Stopped: return "";
    }
    return "";
}

const char* RefusalName(ImageRefusal refusal) {
    switch (refusal) {
    case ImageRefusal::None: return "none";
    case ImageRefusal::NotBinName: return "not_bin_name";
    case ImageRefusal::CannotOpen: return "cannot_open";
    case ImageRefusal::TooLarge: return "too_large";
    case ImageRefusal::Damaged: return "damaged";
    case ImageRefusal::Stopped: return "stopped";
    case ImageRefusal::Changed: return "changed";
    }
    return "unknown";
}

bool HasImageExtension(std::string_view path) { return path.ends_with(kImageExtension); }

ImageLoadResult OpenImageFile(const char* path, plat::CFile& file) {
    if (file.Open(path, kOpenFlags)) return {ImageRefusal::None, 0, path};
    return {ImageRefusal::CannotOpen, file.LastError(), path};
}

ImageLoadResult CheckUnchanged(plat::CFile& file, const plat::FileStamp& opened, std::uint64_t bytesRead,
                               const std::string& path) {
    // A read that failed is no change: the file could not be read.
    if (file.LastError() != 0) return {ImageRefusal::CannotOpen, file.LastError(), path};
    plat::FileStamp now;
    if (!file.GetStamp(now)) return {ImageRefusal::CannotOpen, file.LastError(), path};
    if (bytesRead != opened.length || now != opened) return {ImageRefusal::Changed, 0, path};
    return {ImageRefusal::None, 0, path};
}

// Returns null, with bytes at 0, both for a file over the limit and for a failed allocation.
std::unique_ptr<std::uint8_t[]> NewImageBuffer(std::uint64_t fileLength, std::uint32_t& bytes) {
    bytes = 0;
    if (fileLength > kMaxImageBytes) return nullptr;
    const auto size = static_cast<std::uint32_t>(fileLength + kImageSlackBytes);
    // The trailing () zeroes the buffer, which the slack and a short read rely on.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]());
    if (buffer) bytes = size;
    return buffer;
}

// Needs a buffer that holds both version fields; LoadImageFile calls it only after the check has
// required a whole image.
void TakeVersions(CFirmwareImage& image) {
    std::fill(std::begin(image.m_hwVersion), std::end(image.m_hwVersion), 0);
    std::fill(std::begin(image.m_swVersion), std::end(image.m_swVersion), 0);
    std::copy_n(image.m_imageData.get() + kVersionFieldOffsets[0], kTextFieldBytes, image.m_hwVersion);
    std::copy_n(image.m_imageData.get() + kVersionFieldOffsets[1], kTextFieldBytes, image.m_swVersion);
}

ImageLoadResult LoadImageFile(const std::string& path, CFirmwareImage& image,
                              const std::function<bool()>& keepGoing) {
    if (!HasImageExtension(path)) return {ImageRefusal::NotBinName, 0, path};
    plat::CFile file;
    if (ImageLoadResult open = OpenImageFile(path.c_str(), file); !open.Loaded()) return open;
    plat::FileStamp opened;
    if (!file.GetStamp(opened)) return {ImageRefusal::CannotOpen, file.LastError(), path};
    CFirmwareImage loaded;
    loaded.m_imageData = NewImageBuffer(opened.length, loaded.m_imageBufferBytes);
    if (!loaded.m_imageData) return {ImageRefusal::TooLarge, ENOMEM, path};
    loaded.m_imageLength = static_cast<std::uint32_t>(opened.length);
    std::uint64_t bytesRead = 0;
    for (std::uint32_t at = 0; at < loaded.m_imageLength; at += kReadPieceBytes) {
        if (keepGoing && !keepGoing()) return {ImageRefusal::Stopped, 0, path};
        const std::uint32_t piece = std::min(kReadPieceBytes, loaded.m_imageLength - at);
        const plat::UINT got = file.Read(loaded.m_imageData.get() + at, piece);
        bytesRead += got;
        // Short of the length at the open: the rest would be zeros, whose
        // CRC of 0 a zeroed trailer matches.
        if (got < piece) return CheckUnchanged(file, opened, bytesRead, path);
    }
    const bool passes = ImageCheckPasses(loaded.m_imageData.get(), loaded.m_imageLength);
    if (keepGoing && !keepGoing()) return {ImageRefusal::Stopped, 0, path};
    if (ImageLoadResult unchanged = CheckUnchanged(file, opened, bytesRead, path); !unchanged.Loaded())
        return unchanged;
    if (!passes) return {ImageRefusal::Damaged, 0, path};
    TakeVersions(loaded);
    image = std::move(loaded);
    return {ImageRefusal::None, 0, path};
}

}  // namespace quelb
