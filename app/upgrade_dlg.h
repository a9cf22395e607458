// CUpgradeDlg: the program's only window. It owns every control and every
// shown text, the loaded image, the serial port and the download sequencer,
// and is the sequencer's view and timers: its handlers hand the buttons,
// the ticks and the received bytes to the sequencer, which shows what it
// does through the window's texts, boxes and controls. The controls are
// made from the dialog template (resources/dialogs.cpp) and their signals
// are connected to the handlers below.
// Thread: the user-interface thread; nothing here is touched by another,
// except the port notice queue, which the port's workers post to.
#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>

#include "platform/cstring.h"
#include "platform/icon.h"
#include "platform/line_text.h"
#include "app/template_form.h"
#include "platform/types.h"
#include "protocol/comm_port_link.h"
#include "protocol/download_sequencer.h"
#include "protocol/firmware_image.h"
#include "serial/chunk_queue.h"
#include "serial/comm_port.h"
#include "serial/port_notice_queue.h"
#include "widgets/text_progress_ctrl.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plat {
class CFile;
namespace qt {
class PreviewTextView;
}
}  // namespace plat

namespace quelb {

class CUpgradeDlg : public QDialog, private ISequencerView, private ISequencerTimers {
public:
    explicit CUpgradeDlg(QWidget* parent = nullptr);
    ~CUpgradeDlg() override;
    CUpgradeDlg(const CUpgradeDlg&) = delete;
    CUpgradeDlg& operator=(const CUpgradeDlg&) = delete;

    // A modal box owned by the window; a null caption shows the
    // application's title. IDOK, or for MB_YESNO IDYES or IDNO.
    int MessageBox(const char* text, const char* caption = nullptr, plat::UINT type = plat::MB_OK);
    // A stop signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT) ends the window at
    // once, without asking: a running download stops as Stop stops it, and
    // every loop of the window (its boxes', its menu's, its own) ends, so
    // that the port is closed and put back as the window goes.
    void OnStopSignal();

protected:
    // What the user does to the window as a whole (window_actions.cpp).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void reject() override;
    // The first showing runs OnInitDialog before the window appears.
    void setVisible(bool visible) override;

    void OnInitDialog();
    // Enter and Esc end the window only while no download sequence runs:
    // a device left with half a program would not start.
    void OnOK();
    void OnCancel();
    void OnEnter();
    void OnSysCommand(plat::UINT command);
    void OnWindowMenu(QPoint globalPos);
    void OnCtlColor();
    void OnChangeUniqueId();
    // During a download the close box and the window menu's Close ask first.
    void OnClose();
    void EndDialog(int result);
    // No nested box, chooser or menu of this window is open.
    bool TakesInput() const { return m_modalDepth == 0; }

    // The data exchange (data_exchange.cpp): the bound texts saved from
    // their controls (false, after a message, when one is too long) and
    // pushed into them.
    bool SaveTexts();
    void ShowTexts();

    // Handlers of the serial link, the sequencer and the image loader.
    void DeliverPortNotice();
    void OnPortReceive(plat::WPARAM wParam, plat::LPARAM lParam);
    void OnPortDisconnected(plat::WPARAM wParam, plat::LPARAM lParam);
    void OnLoadImage();
    void OnPortButton();
    void OnSelchangeBaud();
    void OnSelchangePort();
    void OnDownload();
    void OnTimer(plat::UINT_PTR id);
    void OnStopDownload();
    void OnReadVersions();
    void OnConnect();

    // The image loader and its hex preview.
    bool LoadRefusedWhileDownloading();
    bool ChooseImagePath(plat::CString& path);
    void LoadImageFile(const plat::CString& path);
    bool MakeImageBuffer(std::uint64_t fileLength);
    void ReadImageFile();
    void BuildPreview();
    void CheckImage();
    void AcceptImage();
    void RejectImage();

    // The port list, port opening and line settings.
    void InitPortList();
    void EnumSerialPorts();
    void OpenSelectedPort();
    void ApplyBaudRate();
    void ShowPortState(bool open);
    void ShowLamp(QLabel* lamp, bool lit);

    // The response parser, as the receive path calls it.
    void ParseResponse(const std::uint8_t* b, std::uint32_t count);

    // ISequencerView
    void ShowStatus(const char* text) override;
    void ShowMessage(const char* text) override;
    void ShowNotice(const char* text) override;
    void ShowLinkLamp(bool lit) override;
    void ShowConnectText(const char* text) override;
    void EnableDownload(bool enable) override;
    void EnableConnect(bool enable) override;
    void SetBarRange(std::int32_t lower, std::int32_t upper) override;
    void SetBarPos(std::int32_t position) override;
    plat::CString Text(SequencerText which) const override;
    void SetText(SequencerText which, const plat::CString& text) override;
    void PushTexts() override;
    void PressPortButton() override;
    // ISequencerTimers
    void StartTimer(plat::UINT_PTR id, plat::UINT periodMs) override;
    void StopTimer(plat::UINT_PTR id) override;
    plat::CString* TextMember(SequencerText which);

    // Plain members, in this order; the destructor releases them in reverse.
    CFirmwareImage m_image;
    plat::CFile* m_imageFile = nullptr;

    // The template's controls; the named ones below point into it.
    plat::qt::TemplateForm m_form;

    // The controls bound by the data exchange, in its order.
    QPushButton* m_btnConnect = nullptr;
    QLabel* m_lampLink = nullptr;
    QPushButton* m_btnRead = nullptr;
    QLineEdit* m_editImageSw = nullptr;
    QLineEdit* m_editImageHw = nullptr;
    QPushButton* m_btnStop = nullptr;
    QPushButton* m_btnDownload = nullptr;
    QComboBox* m_comboBaud = nullptr;
    QComboBox* m_comboPort = nullptr;
    QLabel* m_lampPort = nullptr;
    QPushButton* m_btnPort = nullptr;
    CTextProgressCtrl* m_progress = nullptr;
    plat::qt::PreviewTextView* m_editPreview = nullptr;

    // The bound texts, in the data exchange's order. The preview's lines
    // are made from the image's bytes as they are shown.
    plat::CLineText m_previewText;
    plat::CString m_imageHwText;
    plat::CString m_imageSwText;
    plat::CString m_deviceHwText;
    plat::CString m_deviceSwText;
    plat::CString m_downloadSizeText;
    plat::CString m_deviceSizeText;
    plat::CString m_uniqueIdText;
    plat::CString m_returnedIdText;

    // The sequencer's timers by id, made at their first start.
    std::map<plat::UINT_PTR, QTimer> m_timers;
    int m_modalDepth = 0;
    bool m_initialised = false;
    bool m_exchanging = false;  // the edits' own changes are not the user's

    // Before the port: outlives its workers. Each post queues one delivery
    // on this window's event loop.
    plat::HICON m_hIcon = nullptr;
    CPortNoticeQueue m_portNotices;
    CCommPort m_comm;
    CChunkQueue m_rxHistory;
    CCommPortLink m_link{m_comm};
    CDownloadSequencer m_sequencer{m_link, *this, *this, m_image};
};

}  // namespace quelb
