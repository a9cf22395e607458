// The load button: choose a .bin file, read it whole into the window's
// image buffer, show its hex preview and download size, check its trailer
// CRC and, when it passes, take its version texts and offer the download.
// A rejected file (damaged, or too short to hold header and trailer) leaves
// nothing that a download could send: its buffer is dropped, the length is
// 0 and the version fields are empty. A load is refused while a download
// sequence runs, as that reads the buffer at every packet.
#include <algorithm>
#include <limits>
#include <new>

#include "app/upgrade_dlg.h"
#include "image/image_check.h"
#include "platform/event_core.h"
#include "platform/file.h"
#include "platform/file_dialog.h"
#include "protocol/sequencer_state.h"
#include "resources/texts.h"

namespace quelb {
namespace {

constexpr plat::DWORD kChooserFlags =
    plat::OFN_EXPLORER | plat::OFN_ALLOWMULTISELECT | plat::OFN_HIDEREADONLY | plat::OFN_OVERWRITEPROMPT;
constexpr plat::UINT kOpenFlags = plat::CFile::modeRead | plat::CFile::shareDenyRead | plat::CFile::typeBinary;
constexpr char kChooserStartFolder[] = ".\\";  // the process's current folder
constexpr char kImageExtension[] = ".bin";     // compared byte for byte, case-sensitively
constexpr std::uint64_t kMaxImageBytes = std::numeric_limits<std::uint32_t>::max() - kImageSlackBytes;
constexpr std::size_t kPreviewFirstBytes = 80;
constexpr std::int32_t kBarLower = 1;
constexpr std::int32_t kBarUpper = 100;
constexpr std::int32_t kBarEmptyPosition = 1;  // at the range's lower end: empty, "0%"
constexpr std::uint32_t kVersionFieldOffsets[2] = {0, kTextFieldBytes};

void ShowNotice(plat::CDialog& window, const char* text) {
    window.MessageBox(text, res::kTextCaptionNotice, plat::MB_ICONEXCLAMATION);
}

bool EndsInImageExtension(const plat::CString& path) { return path.view().ends_with(kImageExtension); }

void ClearVersion(std::uint8_t (&version)[kTextFieldBytes + 1]) { std::fill(std::begin(version), std::end(version), 0); }

}  // namespace

void CUpgradeDlg::OnLoadImage() {
    if (LoadRefusedWhileDownloading()) return;
    plat::CString path;
    if (!ChooseImagePath(path)) return;
    plat::CFile file;
    if (!file.Open(path, kOpenFlags) || !MakeImageBuffer(file.GetLength())) {
        ShowNotice(*this, res::kTextMsgOpenBinFailed);
        return;
    }
    m_imageFile = &file;
    ReadImageFile();
    file.Close();
    m_imageFile = nullptr;
    CheckImage();
}

bool CUpgradeDlg::LoadRefusedWhileDownloading() {
    const bool downloading = g_targetStep == kDownloadTarget &&
                             plat::EventCore::Instance().HasTimer(GetSafeHwnd(), kSequencerTimer);
    if (downloading) ShowNotice(*this, res::kTextMsgDownloadRunning);
    return downloading;
}

bool CUpgradeDlg::ChooseImagePath(plat::CString& path) {
    plat::CFileDialog chooser(plat::TRUE, nullptr, nullptr, kChooserFlags, res::kTextChooserFilter, this);
    chooser.m_ofn.initialDir = kChooserStartFolder;
    chooser.m_ofn.title = res::kTextChooserTitle;
    if (chooser.DoModal() != plat::IDOK) {
        ShowNotice(*this, res::kTextMsgNoFileChosen);
        return false;
    }
    path = chooser.GetPathName();
    // Several marked files give their folder, which is no image.
    if (chooser.GetPaths().size() != 1 || !EndsInImageExtension(path)) {
        ShowNotice(*this, res::kTextMsgNotBinFile);
        return false;
    }
    return true;
}

// Made before anything changes, so that a load without memory changes nothing.
bool CUpgradeDlg::MakeImageBuffer(std::uint64_t fileLength) {
    if (fileLength > kMaxImageBytes) return false;
    const auto bytes = static_cast<std::uint32_t>(fileLength + kImageSlackBytes);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bytes]());
    if (!buffer) return false;
    EnableDownload(plat::FALSE);
    m_imageLength = static_cast<std::uint32_t>(fileLength);
    m_imageData = std::move(buffer);
    m_imageBufferBytes = bytes;
    return true;
}

void CUpgradeDlg::ReadImageFile() {
    m_previewText = plat::CString();
    m_previewText.Reserve(kPreviewFirstBytes);
    UpdateData(plat::FALSE);
    // The count delivered is not checked: bytes not delivered stay zero.
    m_imageFile->Read(m_imageData.get(), m_imageLength);
    m_downloadSizeText = DownloadSizeText(m_imageLength);
    m_progress.SetBarRange(kBarLower, kBarUpper);
    BuildPreview();
    m_progress.SetBarPos(kBarEmptyPosition);
    UpdateData(plat::FALSE);
}

void CUpgradeDlg::CheckImage() {
    if (ImageCheckPasses(m_imageData.get(), m_imageLength))
        AcceptImage();
    else
        RejectImage();
}

void CUpgradeDlg::AcceptImage() {
    ClearVersion(m_hwVersion);
    ClearVersion(m_swVersion);
    std::copy_n(m_imageData.get() + kVersionFieldOffsets[0], kTextFieldBytes, m_hwVersion);
    std::copy_n(m_imageData.get() + kVersionFieldOffsets[1], kTextFieldBytes, m_swVersion);
    m_imageHwText = plat::CString(reinterpret_cast<const char*>(m_hwVersion));
    m_imageSwText = plat::CString(reinterpret_cast<const char*>(m_swVersion));
    if (m_comm.IsOpen() && m_connectOn == 0) EnableDownload(plat::TRUE);
    UpdateData(plat::FALSE);
}

void CUpgradeDlg::RejectImage() {
    ClearVersion(m_hwVersion);
    ClearVersion(m_swVersion);
    m_imageHwText.Empty();
    m_imageSwText.Empty();
    m_imageData.reset();
    m_imageBufferBytes = 0;
    m_imageLength = 0;
    UpdateData(plat::FALSE);
    MessageBox(res::kTextMsgFileDamaged);
}

}  // namespace quelb
