// The load button: choose a .bin file, read it whole into the window's
// image buffer, show its hex preview and download size, check its trailer
// CRC and, when it passes, take its version texts and offer the download.
// A rejected file (damaged, too short to hold header and trailer, or changed
// between the open and the end of the read and preview) leaves nothing that
// a download could send: its buffer is dropped, the length is 0 and the
// version fields are empty. A load is refused while a download sequence
// runs, as that reads the buffer at every packet.
#include <algorithm>

#include "app/upgrade_dlg.h"
#include "image/image_check.h"
#include "image/image_file.h"
#include "platform/current_directory.h"
#include "platform/file.h"
#include "app/file_filter.h"
#include "app/file_chooser.h"
#include "resources/texts.h"

namespace quelb {
namespace {

constexpr char kChooserStartFolder[] = ".\\";  // the process's current folder
constexpr std::int32_t kBarLower = 1;
constexpr std::int32_t kBarUpper = 100;
constexpr std::int32_t kBarEmptyPosition = 1;  // at the range's lower end: empty, "0%"

void ClearVersion(std::uint8_t (&version)[kTextFieldBytes + 1]) { std::fill(std::begin(version), std::end(version), 0); }

// Leaves nothing of `image` that a download could send.
void DropImage(CFirmwareImage& image, plat::CString& hwText, plat::CString& swText) {
    ClearVersion(image.m_hwVersion);
    ClearVersion(image.m_swVersion);
    hwText.Empty();
    swText.Empty();
    image.Clear();
}

}  // namespace

void CUpgradeDlg::OnLoadImage() {
    if (LoadRefusedWhileDownloading()) return;
    plat::CString path;
    if (ChooseImagePath(path)) LoadImageFile(path);
}

void CUpgradeDlg::LoadImageFile(const plat::CString& path) {
    plat::CFile file;
    plat::FileStamp opened;
    if (!OpenImageFile(path.c_str(), file).Loaded() || !file.GetStamp(opened) || !MakeImageBuffer(opened.length)) {
        ShowNotice(res::kTextMsgOpenBinFailed);
        return;
    }
    m_imageFile = &file;
    ReadImageFile();
    m_imageFile = nullptr;
    // The read started at 0: its position is the count it delivered.
    const auto bytesRead = static_cast<std::uint64_t>(file.GetPosition());
    const bool unchanged = CheckUnchanged(file, opened, bytesRead, path.c_str()).Loaded();
    file.Close();
    if (!unchanged) {
        // Not the file that was previewed; bytes not read stay zero, and
        // all zeros match a zeroed trailer.
        DropImage(m_image, m_imageHwText, m_imageSwText);
        ShowTexts();
        ShowNotice(res::kTextMsgOpenBinFailed);
        return;
    }
    CheckImage();
}

bool CUpgradeDlg::LoadRefusedWhileDownloading() {
    const bool downloading = m_sequencer.DownloadRunning();
    if (downloading) ShowNotice(res::kTextMsgDownloadRunning);
    return downloading;
}

// Several files may be marked; they are refused as no image.
bool CUpgradeDlg::ChooseImagePath(plat::CString& path) {
    plat::FileChooserRequest request;
    request.title = res::kTextChooserTitle;
    request.filters = plat::ParseFileFilter(res::kTextChooserFilter);
    request.startFolder = plat::ResolveFolder(kChooserStartFolder);
    request.multiSelect = true;
    ++m_modalDepth;
    const plat::FileChooserResult chosen = plat::qt::RunFileChooser(this, request);
    --m_modalDepth;
    if (!chosen.chosen || chosen.paths.empty()) {
        ShowNotice(res::kTextMsgNoFileChosen);
        return false;
    }
    path = plat::CString(chosen.paths.front());
    if (chosen.paths.size() != 1 || !HasImageExtension(path.view())) {
        ShowNotice(res::kTextMsgNotBinFile);
        return false;
    }
    return true;
}

// Made before anything changes, so that a load without memory changes nothing.
bool CUpgradeDlg::MakeImageBuffer(std::uint64_t fileLength) {
    std::uint32_t bytes = 0;
    std::unique_ptr<std::uint8_t[]> buffer = NewImageBuffer(fileLength, bytes);
    if (!buffer) return false;
    EnableDownload(false);
    m_image.m_imageLength = static_cast<std::uint32_t>(fileLength);
    m_image.m_imageData = std::move(buffer);
    m_image.m_imageBufferBytes = bytes;
    return true;
}

void CUpgradeDlg::ReadImageFile() {
    m_previewText = plat::CLineText();
    ShowTexts();
    // The count delivered is checked by the caller, from the file's position.
    m_imageFile->Read(m_image.m_imageData.get(), m_image.m_imageLength);
    m_downloadSizeText = DownloadSizeText(m_image.m_imageLength);
    m_progress->SetBarRange(kBarLower, kBarUpper);
    BuildPreview();
    m_progress->SetBarPos(kBarEmptyPosition);
    ShowTexts();
}

void CUpgradeDlg::CheckImage() {
    if (ImageCheckPasses(m_image.m_imageData.get(), m_image.m_imageLength))
        AcceptImage();
    else
        RejectImage();
}

void CUpgradeDlg::AcceptImage() {
    TakeVersions(m_image);
    m_imageHwText = plat::CString(reinterpret_cast<const char*>(m_image.m_hwVersion));
    m_imageSwText = plat::CString(reinterpret_cast<const char*>(m_image.m_swVersion));
    if (m_comm.IsOpen() && m_sequencer.m_connectOn == 0) EnableDownload(true);
    ShowTexts();
}

void CUpgradeDlg::RejectImage() {
    DropImage(m_image, m_imageHwText, m_imageSwText);
    ShowTexts();
    MessageBox(res::kTextMsgFileDamaged);
}

}  // namespace quelb
