#include "app/upgrade_dlg.h"

#include <QCoreApplication>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPalette>
#include <QPushButton>

#include "app/program_controls.h"
#include "app/upgrade_app.h"
#include "app/icon_images.h"
#include "app/message_box.h"
#include "widgets/preview_text_view.h"
#include "widgets/qt_text.h"
#include "resources/dialogs.h"
#include "resources/icons.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"

namespace quelb {
namespace {

// Eleven empty lines stand in the preview before an image is loaded.
constexpr char kEmptyPreview[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
const QColor kPreviewText(0, 0, 255);
const QColor kPreviewBack(255, 255, 255);
constexpr std::uint32_t kHistoryChunkBytes = 10240;

Qt::WindowFlags WindowFlagsOf(const plat::DialogTemplate& tmpl) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (tmpl.style & plat::kDialogMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

}  // namespace

CUpgradeDlg::CUpgradeDlg(QWidget* parent)
    : QDialog(parent, WindowFlagsOf(res::MainDialogTemplate())),
      m_form(*this, res::MainDialogTemplate(), &MakeProgramControl),
      m_portNotices([this] { QMetaObject::invokeMethod(this, [this] { DeliverPortNotice(); }, Qt::QueuedConnection); }) {
    m_btnConnect = m_form.Get<QPushButton>(res::IDC_CONNECT);
    m_lampLink = m_form.Get<QLabel>(res::IDC_LAMP_LINK);
    m_btnRead = m_form.Get<QPushButton>(res::IDC_READ);
    m_editImageSw = m_form.Get<QLineEdit>(res::IDC_IMAGE_SW);
    m_editImageHw = m_form.Get<QLineEdit>(res::IDC_IMAGE_HW);
    m_btnStop = m_form.Get<QPushButton>(res::IDC_STOP);
    m_btnDownload = m_form.Get<QPushButton>(res::IDC_DOWNLOAD);
    m_comboBaud = m_form.Get<QComboBox>(res::IDC_BAUD_LIST);
    m_comboPort = m_form.Get<QComboBox>(res::IDC_PORT_LIST);
    m_lampPort = m_form.Get<QLabel>(res::IDC_LAMP_PORT);
    m_btnPort = m_form.Get<QPushButton>(res::IDC_PORT_BUTTON);
    m_progress = m_form.Get<CTextProgressCtrl>(res::IDC_PROGRESS);
    m_editPreview = m_form.Get<plat::qt::PreviewTextView>(res::IDC_PREVIEW);

    m_previewText = kEmptyPreview;
    m_deviceHwText = res::kTextNotRead;
    m_deviceSwText = res::kTextNotRead;
    m_deviceSizeText = res::kTextNotRead;
    m_downloadSizeText = res::kTextNoImageSize;
    m_hIcon = ::res::FindIcon(res::IDI_APP);

    // The window runs modally; the window it rises over takes no input.
    setWindowModality(Qt::ApplicationModal);
    qApp->installEventFilter(this);
    const auto clicked = [this](int id, void (CUpgradeDlg::*handler)()) {
        connect(m_form.Get<QPushButton>(id), &QPushButton::clicked, this, handler);
    };
    clicked(res::IDC_LOAD, &CUpgradeDlg::OnLoadImage);
    clicked(res::IDC_PORT_BUTTON, &CUpgradeDlg::OnPortButton);
    clicked(res::IDC_DOWNLOAD, &CUpgradeDlg::OnDownload);
    clicked(res::IDC_STOP, &CUpgradeDlg::OnStopDownload);
    clicked(res::IDC_READ, &CUpgradeDlg::OnReadVersions);
    clicked(res::IDC_CONNECT, &CUpgradeDlg::OnConnect);
    // Only the user's choice is `activated`; the program's selections are not.
    connect(m_comboBaud, &QComboBox::activated, this, &CUpgradeDlg::OnSelchangeBaud);
    connect(m_comboPort, &QComboBox::activated, this, &CUpgradeDlg::OnSelchangePort);
    connect(m_form.Get<QLineEdit>(res::IDC_UNIQUE_ID), &QLineEdit::textChanged, this, &CUpgradeDlg::OnChangeUniqueId);
}

CUpgradeDlg::~CUpgradeDlg() {
    // A worker that waits for a sent notice to be handled is let go first,
    // so that closing the port does not wait for it in vain; the queue
    // outlives the workers all the same.
    m_portNotices.Close();
    m_comm.Close(kStopWaitMs);
}

void CUpgradeDlg::setVisible(bool visible) {
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CUpgradeDlg::OnInitDialog() {
    ShowTexts();
    setWindowIcon(plat::qt::WindowIcon(m_hIcon, m_hIcon));
    if (parentWidget() == nullptr) QApplication::setWindowIcon(windowIcon());
    m_imageFile = nullptr;
    OnCtlColor();
    m_comm.m_pOwner = &m_portNotices;
    m_rxHistory.SetChunkSize(kHistoryChunkBytes);
    InitPortList();
    m_sequencer.m_connectOn = 0;
    m_image.Clear();
    // The first control in the tab order that takes input has the focus.
    for (const plat::ControlTemplate& c : m_form.Dialog().controls) {
        QWidget* w = m_form.Widget(c.id);
        if ((c.style & plat::kStyleTabStop) && w && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// The preview is blue on white; every other control keeps the desktop's colours.
void CUpgradeDlg::OnCtlColor() {
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Text, kPreviewText);
    palette.setColor(QPalette::Base, kPreviewBack);
    m_editPreview->setPalette(palette);
}

void CUpgradeDlg::OnChangeUniqueId() {
    if (!m_exchanging) SaveTexts();
}

int CUpgradeDlg::MessageBox(const char* text, const char* caption, plat::UINT type) {
    const plat::CString title = caption ? plat::CString(caption) : theApp.Title();
    ++m_modalDepth;
    const int result = plat::qt::RunMessageBox(this, plat::CString(text), title, type);
    --m_modalDepth;
    return result;
}

void CUpgradeDlg::EndDialog(int result) { done(result); }

void CUpgradeDlg::OnOK() {
    if (m_sequencer.DownloadRunning() || !SaveTexts()) return;
    EndDialog(plat::IDOK);
}

void CUpgradeDlg::OnCancel() {
    if (!m_sequencer.DownloadRunning()) EndDialog(plat::IDCANCEL);
}

void CUpgradeDlg::OnStopSignal() {
    if (m_sequencer.DownloadRunning()) m_sequencer.OnStopDownload();
    // Ends the nested loops too, and any box that would open after.
    QCoreApplication::exit(0);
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
    OnCancel();
}

}  // namespace quelb
