// The download engine without the window: the serial port with its receive
// history, the link, the sequencer, and a message-only window that takes
// the port's receive notices and the sequencer's ticks from the event
// loop. Fast, its reads end with a whole frame. Its view keeps the texts the window would show, for the command
// line to report. Nothing here shows a preview or a message box.
// Thread: the thread that runs the headless system's loop (the command
// line's main thread); the port's worker only posts to it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/headless/headless_system.h"
#include "platform/wnd.h"
#include "protocol/comm_port_link.h"
#include "protocol/download_sequencer.h"
#include "protocol/firmware_image.h"
#include "serial/chunk_queue.h"
#include "serial/comm_port.h"
#include "serial/window_port_owner.h"
#include "serial/port_open.h"

namespace quelb::flash {

// What the sequencer shows, kept: the texts, the last status and message.
class KeptView final : public ISequencerView {
public:
    explicit KeptView(std::function<void()> closePort) : closePort_(std::move(closePort)) {}

    void ShowStatus(const char* text) override { status = text; }
    void ShowMessage(const char* text) override { message = text; }
    void ShowNotice(const char* text) override { message = text; }
    void ShowLinkLamp(bool lit) override { linkLit = lit; }
    void ShowConnectText(const char*) override {}
    void EnableDownload(bool) override {}
    void EnableConnect(bool) override {}
    void SetBarRange(std::int32_t, std::int32_t) override {}
    void SetBarPos(std::int32_t) override {}
    plat::CString Text(SequencerText which) const override;
    void SetText(SequencerText which, const plat::CString& text) override { texts_[which] = text; }
    void PushTexts() override {}
    void PressPortButton() override { closePort_(); }

    plat::CString status;   // code page 936
    plat::CString message;  // the last box's text, code page 936
    bool linkLit = false;

private:
    std::function<void()> closePort_;
    std::map<SequencerText, plat::CString> texts_;
};

class EngineHost final : public plat::CWnd, private ISequencerTimers {
public:
    // `fast`: reads end as soon as they hold a whole frame, and the line is
    // asked for low-latency delivery where its driver has that setting.
    EngineHost(plat::headless::HeadlessSystem& system, const CFirmwareImage& image, bool fast);
    ~EngineHost() override;

    // Opens COM<n> as the window does; a port that did not open is closed again.
    PortOpenResult Open(std::int32_t portNumber);
    plat::DWORD SetRate(int rate);
    void ClosePort();
    bool PortOpen() const { return m_comm.IsOpen(); }
    // The device hung up or went away while the port was open.
    bool DeviceGone() const { return m_deviceGone; }

    CDownloadSequencer& Sequencer() { return m_sequencer; }
    KeptView& View() { return m_view; }
    // Bytes that came in since the host was made, frames or not.
    std::uint64_t BytesReceived() const { return m_bytesReceived; }

protected:
    const plat::MessageMapBase* GetMessageMap() const override;

private:
    plat::LRESULT OnPortReceive(plat::WPARAM wParam, plat::LPARAM lParam);
    plat::LRESULT OnPortDisconnected(plat::WPARAM wParam, plat::LPARAM lParam);
    void OnTimer(plat::UINT_PTR id);
    void StartTimer(plat::UINT_PTR id, plat::UINT periodMs) override;
    void StopTimer(plat::UINT_PTR id) override;

    plat::headless::HeadlessSystem& m_system;
    CWindowPortOwner m_portOwner;  // before the port: outlives its workers
    CCommPort m_comm;
    CChunkQueue m_rxHistory;
    CCommPortLink m_link{m_comm};
    KeptView m_view{[this] { ClosePort(); }};
    CDownloadSequencer m_sequencer;
    std::uint64_t m_bytesReceived = 0;
    bool m_deviceGone = false;
    const bool m_fast;
};

}  // namespace quelb::flash
