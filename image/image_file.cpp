/*
 * Loads a firmware image from disk into a CFirmwareImage and turns a refusal into a message or a
 * fixed name. LoadImageFile takes the steps in order (name, open, buffer, read, CRC check,
 * versions) and returns at the first one that refuses. It fills a local image and moves it out
 * only at the end, so a refused or stopped load leaves the caller's image as it was.
 */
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

// None and Stopped both give an empty text, so an empty text alone does not prove that the image
// was loaded.
const char* RefusalText(ImageRefusal refusal) {
    switch (refusal) {
    case ImageRefusal::None: return "";
    case ImageRefusal::NotBinName: return res::kTextMsgNotBinFile;
    case ImageRefusal::CannotOpen:
    case ImageRefusal::TooLarge: return res::kTextMsgOpenBinFailed;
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
    }
    return "unknown";
}

bool HasImageExtension(std::string_view path) { return path.ends_with(kImageExtension); }

ImageLoadResult OpenImageFile(const char* path, plat::CFile& file) {
    if (file.Open(path, kOpenFlags)) return {ImageRefusal::None, 0, path};
    return {ImageRefusal::CannotOpen, file.LastError(), path};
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
    if (ImageLoadResult opened = OpenImageFile(path.c_str(), file); !opened.Loaded()) return opened;
    const std::uint64_t length = file.GetLength();
    CFirmwareImage loaded;
    loaded.m_imageData = NewImageBuffer(length, loaded.m_imageBufferBytes);
    // Covers a failed allocation too, so ENOMEM is reported in either case.
    if (!loaded.m_imageData) return {ImageRefusal::TooLarge, ENOMEM, path};
    loaded.m_imageLength = static_cast<std::uint32_t>(length);
    // As the window reads it: bytes not delivered stay zero.
    for (std::uint32_t at = 0; at < loaded.m_imageLength; at += kReadPieceBytes) {
        // Asked before each piece: a 10 MiB file is read as 4, 4 and 2 MiB, with three chances to
        // stop.
        if (keepGoing && !keepGoing()) return {ImageRefusal::Stopped, 0, path};
        const std::uint32_t piece = std::min(kReadPieceBytes, loaded.m_imageLength - at);
        // A short read is not refused here; the CRC check below judges what arrived.
        if (file.Read(loaded.m_imageData.get() + at, piece) < piece) break;
    }
    // An empty file skips the loop and is refused here as Damaged.
    if (!ImageCheckPasses(loaded.m_imageData.get(), loaded.m_imageLength)) return {ImageRefusal::Damaged, 0, path};
    TakeVersions(loaded);
    image = std::move(loaded);
    return {ImageRefusal::None, 0, path};
}

}  // namespace quelb
