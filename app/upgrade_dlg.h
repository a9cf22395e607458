// CUpgradeDlg: the program's only window. It owns every control and every
// shown text, the data of the loaded image and the download sequencer's
// counters; its message map routes every command to its handler.
// Thread: the user-interface thread; nothing here is touched by another.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "platform/wnd.h"
#include "serial/chunk_queue.h"
#include "serial/comm_port.h"
#include "widgets/text_progress_ctrl.h"

namespace plat {
class CFile;
}

namespace quelb {

// Sorts port names in place, ascending by bytes, keeping each name's hint.
struct PortName {
    plat::CString name;
    plat::CString device;
};
void SortPortNames(PortName* names, int count);
// The computer's ports as the list shows them: COM names only, "(V)" on
// virtual ones, sorted; each with its device as the hint.
std::vector<PortName> ListPortNames();

class CUpgradeDlg : public plat::CDialog {
public:
    explicit CUpgradeDlg(plat::CWnd* parent = nullptr);
    ~CUpgradeDlg() override;

protected:
    void DoDataExchange(plat::CDataExchange* dx) override;
    plat::BOOL OnInitDialog() override;
    const plat::MessageMapBase* GetMessageMap() const override;

    // The window's own handlers.
    void OnSysCommand(plat::UINT command, plat::LPARAM lParam);
    void OnPaint();
    plat::HICON OnQueryDragIcon();
    plat::HBRUSH OnCtlColor(plat::CDC* dc, plat::CWnd* control, plat::UINT kind);
    void OnChangeUniqueId();
    void OnClose();

    // Handlers of the serial link, the sequencer and the image loader.
    plat::LRESULT OnPortReceive(plat::WPARAM wParam, plat::LPARAM lParam);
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
    // One preview line of the open image file at `offset` (-1: the current
    // position); 1 when a line was appended, 0 when nothing could be read.
    int AppendPreviewLine(std::int64_t offset);

    // The port list, port opening and line settings.
    void InitPortList();
    void EnumSerialPorts();
    void OpenSelectedPort();
    void ApplyBaudRate();
    void ShowPortState(bool open);

    // Requests; each sends at once and waits for nothing.
    void SendHandshake();
    void SendProductIdQuery();
    void SendProductIdCheck();
    void SendProductIdWrite();
    void SendReadVersions();
    void SendSetVersions();
    void SendDataPacket(std::uint32_t k);
    void SendReset();
    void SendFrame(const std::uint8_t* payload, std::uint32_t length);
    void SendBytes(const std::uint8_t* bytes, std::int32_t length);
    void SendIdRequest(std::uint8_t group, std::string_view id);

    // The sequencer.
    void SendDownloadStep();
    void SendConnectStep();
    void SendHandshakeStep();
    void SendTry(void (CUpgradeDlg::*request)(), const char* status);
    void PlanPackets();
    void ShowDataStatus();
    void OnSequencerTick();
    void OnReadCheck();
    void ArmAfterTick();
    void CompleteSequence();
    void FailSequence();
    void ShowLink(bool lit, const char* connectText);
    void EnableDownloadIfImage();
    void EnableDownload(plat::BOOL enable);
    void EnableConnect(plat::BOOL enable);

    // The response parser.
    void ParseResponse(const std::uint8_t* b, std::uint32_t count);
    void RestartSequencer(plat::UINT periodMs);
    void OnHandshakeAnswer();
    void OnVersionsAnswer(const std::uint8_t* b);
    void OnStepAcknowledgement();
    void OnProductIdAnswer(const std::uint8_t* b);
    void OnDataAcknowledgement(const std::uint8_t* b);
    void OnIdWriteAcknowledgement();
    void OnDataRefusal(const std::uint8_t* b);
    void OnIdWriteRefusal();
    void OnProductIdRefusal(const std::uint8_t* b);

    // Plain members, in this order; the destructor releases them in reverse.
    std::uint32_t m_handshakeCount = 0;
    std::uint8_t m_connectOn = 0;
    char m_lineText[16] = {};
    plat::CString m_lineAscii;
    std::uint8_t m_lineBytes[16] = {};
    std::uint8_t m_hwVersion[17] = {};
    std::uint8_t m_swVersion[17] = {};
    std::uint8_t m_deviceId[17] = {};
    std::uint8_t m_idQueryCount = 0;
    std::uint32_t m_expectedAckPacket = 0;
    std::uint32_t m_currentPacket = 0;
    std::uint8_t m_retryCount = 0;
    std::uint32_t m_imageLength = 0;
    std::uint32_t m_lastPacketIndex = 0;
    std::uint32_t m_lastPacketLength = 0;
    std::unique_ptr<std::uint8_t[]> m_imageData;
    std::uint32_t m_imageBufferBytes = 0;  // the size of m_imageData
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

    // The bound texts, in the data exchange's order.
    plat::CString m_previewText;
    plat::CString m_imageHwText;
    plat::CString m_imageSwText;
    plat::CString m_deviceHwText;
    plat::CString m_deviceSwText;
    plat::CString m_downloadSizeText;
    plat::CString m_deviceSizeText;
    plat::CString m_uniqueIdText;
    plat::CString m_returnedIdText;

    CCommPort m_comm;
    CChunkQueue m_rxHistory;
    plat::HICON m_hIcon = nullptr;
};

}  // namespace quelb
