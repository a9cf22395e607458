// The hex preview: one line of the open image file at a time, read again
// from the file and appended to the preview text. The text's storage grows
// by doubling, so that building the preview of a file takes time linear in
// its size.
#include <algorithm>

#include "app/upgrade_dlg.h"
#include "image/preview_line.h"
#include "platform/file.h"

namespace quelb {
namespace {

constexpr std::int64_t kCurrentPosition = -1;
constexpr std::size_t kGrowthFactor = 2;

void MakeRoomForLine(plat::CString& text) {
    const std::size_t needed = static_cast<std::size_t>(text.GetLength()) + kPreviewLineMaxChars;
    if (text.Capacity() >= needed) return;
    text.Reserve(std::max(needed, text.Capacity() * kGrowthFactor));
}

}  // namespace

void CUpgradeDlg::BuildPreview() {
    for (std::uint64_t offset = 0; offset < m_image.m_imageLength; offset += kPreviewBytesPerLine)
        AppendPreviewLine(static_cast<std::int64_t>(offset));
}

int CUpgradeDlg::AppendPreviewLine(std::int64_t offset) {
    if (m_imageFile == nullptr) return 0;
    const std::int64_t position =
        offset == kCurrentPosition ? m_imageFile->GetPosition() : m_imageFile->Seek(offset, plat::CFile::begin);
    if (position < 0) return 0;
    MakeRoomForLine(m_previewText);
    m_lineAscii.Empty();
    const plat::UINT n = m_imageFile->Read(m_lineBytes, sizeof m_lineBytes);
    for (plat::UINT i = 0; i < n; ++i) m_lineAscii += PreviewCharacter(m_lineBytes[i]);
    char line[kPreviewLineMaxChars + 1];
    const std::size_t length = FormatPreviewLine(line, static_cast<std::uint32_t>(position), m_lineBytes, n);
    line[length] = '\0';
    m_previewText += line;
    return n > 0 ? 1 : 0;
}

}  // namespace quelb
