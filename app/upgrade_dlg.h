// CUpgradeDlg: the program's only window. It owns every control and every
// shown text, the loaded image, the serial port and the download sequencer,
// and is the sequencer's view and timers: its handlers hand the buttons,
// the ticks and the received bytes to the sequencer, which shows what it
// does through the window's texts, boxes and controls.
// Thread: the user-interface thread; nothing here is touched by another.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dialog.h"
#include "platform/line_text.h"
#include "platform/wnd.h"
#include "protocol/comm_port_link.h"
#include "protocol/download_sequencer.h"
#include "protocol/firmware_image.h"
#include "serial/chunk_queue.h"
#include "serial/comm_port.h"
#include "serial/window_port_owner.h"
#include "serial/port_names.h"
#include "widgets/text_progress_ctrl.h"

namespace plat {
class CFile;
}

namespace quelb {

class CUpgradeDlg : public plat::CDialog, private ISequencerView, private ISequencerTimers {
public:
    explicit CUpgradeDlg(plat::CWnd* parent = nullptr);
    ~CUpgradeDlg() override;

protected:
    void DoDataExchange(plat::CDataExchange* dx) override;
    plat::BOOL OnInitDialog() override;
    // Enter and Esc end the window only while no download sequence runs:
    // a device left with half a program would not start.
    void OnOK() override;
    void OnCancel() override;
    const plat::MessageMapBase* GetMessageMap() const override;

    // The window's own handlers.
    void OnSysCommand(plat::UINT command, plat::LPARAM lParam);
    void OnPaint();
    plat::HICON OnQueryDragIcon();
    plat::HBRUSH OnCtlColor(plat::CDC* dc, plat::CWnd* control, plat::UINT kind);
    void OnChangeUniqueId();
    // During a download the close box and the window menu's Close ask first.
    void OnClose();

    // Handlers of the serial link, the sequencer and the image loader.
    plat::LRESULT OnPortReceive(plat::WPARAM wParam, plat::LPARAM lParam);
    plat::LRESULT OnPortDisconnected(plat::WPARAM wParam, plat::LPARAM lParam);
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

    // The controls bound by the data exchange, in its order.
    plat::CButton m_btnConnect;
    plat::CStatic m_lampLink;
    plat::CButton m_btnRead;
    plat::CEdit m_editImageSw;
    plat::CEdit m_editImageHw;
    plat::CButton m_btnStop;
    plat::CButton m_btnDownload;
    plat::CComboBox m_comboBaud;
    plat::CComboBox m_comboPort;
    plat::CStatic m_lampPort;
    plat::CButton m_btnPort;
    CTextProgressCtrl m_progress;
    plat::CEdit m_editPreview;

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

    CWindowPortOwner m_portOwner;  // before the port: outlives its workers
    CCommPort m_comm;
    CChunkQueue m_rxHistory;
    plat::HICON m_hIcon = nullptr;
    CCommPortLink m_link{m_comm};
    CDownloadSequencer m_sequencer{m_link, *this, *this, m_image};
};

}  // namespace quelb
