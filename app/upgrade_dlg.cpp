#include "app/upgrade_dlg.h"

#include "app/about_dlg.h"
#include "platform/message_map.h"
#include "platform/paint_dc.h"
#include "platform/resources.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"
#include "serial/port_messages.h"

namespace quelb {
namespace {

constexpr int kTextFieldLimit = 16;  // bytes of a version or ID field
// Eleven empty lines stand in the preview before an image is loaded.
constexpr char kEmptyPreview[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
constexpr plat::COLORREF kPreviewText = plat::RGB(0, 0, 255);
constexpr plat::COLORREF kPreviewBack = plat::RGB(255, 255, 255);
constexpr std::uint32_t kHistoryChunkBytes = 10240;

}  // namespace

CUpgradeDlg::CUpgradeDlg(plat::CWnd* parent) : CDialog(res::IDD_UPGRADE_DIALOG, parent) {
    m_previewText = kEmptyPreview;
    m_deviceHwText = res::kTextNotRead;
    m_deviceSwText = res::kTextNotRead;
    m_deviceSizeText = res::kTextNotRead;
    m_downloadSizeText = res::kTextNoImageSize;
    m_hIcon = plat::LoadIcon(res::IDI_APP);
}

CUpgradeDlg::~CUpgradeDlg() = default;

void CUpgradeDlg::DoDataExchange(plat::CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    plat::DDX_Control(dx, res::IDC_CONNECT, m_btnConnect);
    plat::DDX_Control(dx, res::IDC_LAMP_LINK, m_lampLink);
    plat::DDX_Control(dx, res::IDC_READ, m_btnRead);
    plat::DDX_Control(dx, res::IDC_IMAGE_SW, m_editImageSw);
    plat::DDX_Control(dx, res::IDC_IMAGE_HW, m_editImageHw);
    plat::DDX_Control(dx, res::IDC_STOP, m_btnStop);
    plat::DDX_Control(dx, res::IDC_DOWNLOAD, m_btnDownload);
    plat::DDX_Control(dx, res::IDC_BAUD_LIST, m_comboBaud);
    plat::DDX_Control(dx, res::IDC_PORT_LIST, m_comboPort);
    plat::DDX_Control(dx, res::IDC_LAMP_PORT, m_lampPort);
    plat::DDX_Control(dx, res::IDC_PORT_BUTTON, m_btnPort);
    plat::DDX_Control(dx, res::IDC_PROGRESS, m_progress);
    plat::DDX_Control(dx, res::IDC_PREVIEW, m_editPreview);
    plat::DDX_Text(dx, res::IDC_PREVIEW, m_previewText);
    plat::DDX_Text(dx, res::IDC_IMAGE_HW, m_imageHwText);
    plat::DDV_MaxChars(dx, m_imageHwText, kTextFieldLimit);
    plat::DDX_Text(dx, res::IDC_IMAGE_SW, m_imageSwText);
    plat::DDV_MaxChars(dx, m_imageSwText, kTextFieldLimit);
    plat::DDX_Text(dx, res::IDC_DEVICE_HW, m_deviceHwText);
    plat::DDX_Text(dx, res::IDC_DEVICE_SW, m_deviceSwText);
    plat::DDX_Text(dx, res::IDC_IMAGE_SIZE, m_downloadSizeText);
    plat::DDX_Text(dx, res::IDC_DEVICE_SIZE, m_deviceSizeText);
    plat::DDX_Text(dx, res::IDC_UNIQUE_ID, m_uniqueIdText);
    plat::DDV_MaxChars(dx, m_uniqueIdText, kTextFieldLimit);
    plat::DDX_Text(dx, res::IDC_RETURNED_ID, m_returnedIdText);
}

const plat::MessageMapBase* CUpgradeDlg::GetMessageMap() const {
    using T = CUpgradeDlg;
    static const plat::MessageMap<T> map{
        plat::OnMessage<&T::OnPortReceive>(WM_PORT_RECEIVE),
        plat::OnMessage<&T::OnPortDisconnected>(WM_PORT_DISCONNECTED),
        plat::OnSysCommandEntry<&T::OnSysCommand>(),
        plat::OnPaintEntry<&T::OnPaint>(),
        plat::OnQueryDragIconEntry<&T::OnQueryDragIcon>(),
        plat::OnBnClicked<&T::OnLoadImage>(res::IDC_LOAD),
        plat::OnCtlColorEntry<&T::OnCtlColor>(),
        plat::OnBnClicked<&T::OnPortButton>(res::IDC_PORT_BUTTON),
        plat::OnCbnSelchange<&T::OnSelchangeBaud>(res::IDC_BAUD_LIST),
        plat::OnCbnSelchange<&T::OnSelchangePort>(res::IDC_PORT_LIST),
        plat::OnBnClicked<&T::OnDownload>(res::IDC_DOWNLOAD),
        plat::OnTimerEntry<&T::OnTimer>(),
        plat::OnBnClicked<&T::OnStopDownload>(res::IDC_STOP),
        plat::OnBnClicked<&T::OnReadVersions>(res::IDC_READ),
        plat::OnBnClicked<&T::OnConnect>(res::IDC_CONNECT),
        plat::OnEnChange<&T::OnChangeUniqueId>(res::IDC_UNIQUE_ID),
        plat::OnCloseEntry<&T::OnClose>(),
    };
    return &map;
}

plat::BOOL CUpgradeDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (plat::CMenu* menu = GetSystemMenu(plat::FALSE)) {
        plat::CString about;
        plat::LoadString(res::IDS_ABOUTBOX, about);
        if (!about.IsEmpty()) {
            menu->AppendMenu(plat::MF_SEPARATOR);
            menu->AppendMenu(plat::MF_STRING, res::IDM_ABOUTBOX, about);
        }
    }
    SetIcon(m_hIcon, plat::TRUE);
    SetIcon(m_hIcon, plat::FALSE);
    m_imageFile = nullptr;
    m_editPreview.SetReadOnly(plat::TRUE);
    m_portOwner.m_hWnd = GetSafeHwnd();
    m_comm.m_pOwner = &m_portOwner;
    m_rxHistory.SetChunkSize(kHistoryChunkBytes);
    InitPortList();
    m_sequencer.m_connectOn = 0;
    m_image.Clear();
    return plat::TRUE;
}

void CUpgradeDlg::OnSysCommand(plat::UINT command, plat::LPARAM lParam) {
    if ((plat::LOWORD(command) & 0xFFF0u) == res::IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(command, lParam);
    }
}

void CUpgradeDlg::OnPaint() {
    if (!IsIconic()) {
        Default();
        return;
    }
    plat::CPaintDC dc(this);
    SendMessage(plat::WM_ICONERASEBKGND, reinterpret_cast<plat::WPARAM>(static_cast<plat::CDC*>(&dc)), 0);
    const int cxIcon = plat::GetSystemMetrics(plat::SM_CXICON);
    const int cyIcon = plat::GetSystemMetrics(plat::SM_CYICON);
    plat::CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

plat::HICON CUpgradeDlg::OnQueryDragIcon() { return m_hIcon; }

plat::HBRUSH CUpgradeDlg::OnCtlColor(plat::CDC* dc, plat::CWnd* control, plat::UINT kind) {
    const plat::HBRUSH brush = CDialog::OnCtlColor(dc, control, kind);
    if (control != nullptr && control->GetDlgCtrlID() == res::IDC_PREVIEW) {
        dc->SetBkColor(kPreviewBack);
        dc->SetTextColor(kPreviewText);
    }
    return brush;
}

void CUpgradeDlg::OnChangeUniqueId() { UpdateData(plat::TRUE); }

void CUpgradeDlg::OnOK() {
    if (!m_sequencer.DownloadRunning()) CDialog::OnOK();
}

void CUpgradeDlg::OnCancel() {
    if (!m_sequencer.DownloadRunning()) CDialog::OnCancel();
}

void CUpgradeDlg::OnClose() {
    if (m_sequencer.DownloadRunning()) {
        // The download goes on behind the question; it may end meanwhile.
        constexpr plat::UINT kQuestion = plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2;
        if (MessageBox(res::kTextAskQuitDownloading, nullptr, kQuestion) != plat::IDYES) return;
        if (m_sequencer.DownloadRunning()) m_sequencer.OnStopDownload();
    }
    m_image.m_imageData.reset();
    m_image.m_imageBufferBytes = 0;
    Default();
}

}  // namespace quelb
