// The download engine without a window: the link and the sequencer on the
// command line's event loop, which runs the sequencer's timers. Plain, the
// link is the serial port object with its receive history, whose workers
// post the port's notices to a notice queue that wakes the loop. Fast, it
// is the loop's own (FastLink): the device's descriptor on the loop, each
// whole frame handed to the parser as soon as its last byte is read. Its
// view keeps the texts the window would show, for the command line to
// report. Nothing here shows a preview or a message box.
// Thread: the one that runs the loop (the command line's main thread); the
// port's workers only post to it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "protocol/comm_port_link.h"
#include "protocol/download_sequencer.h"
#include "protocol/firmware_image.h"
#include "serial/chunk_queue.h"
#include "serial/comm_port.h"
#include "serial/port_notice_queue.h"
#include "serial/port_open.h"
#include "tools/flash/event_loop.h"
#include "tools/flash/fast_link.h"
#include "tools/flash/wire_tap.h"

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

// The port object's link, whose frames a tap hears as they are handed on
// (taken whole: the port's writer thread writes them).
class TappedPortLink final : public ISequencerLink {
public:
    explicit TappedPortLink(CCommPort& port) : m_link(port) {}
    void SendBytes(const std::uint8_t* bytes, std::int32_t length) override {
        if (m_tap != nullptr && length > 0)
            m_tap->OnWrite(bytes, static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(length), 0);
        m_link.SendBytes(bytes, length);
    }
    std::uint32_t LineRate() const override { return m_link.LineRate(); }
    void SetTap(IWireTap* tap) { m_tap = tap; }

private:
    CCommPortLink m_link;
    IWireTap* m_tap = nullptr;
};

class EngineHost final : private ISequencerTimers {
public:
    // `fast`: the loop's own link, and the line asked for low-latency
    // delivery where its driver has that setting.
    EngineHost(EventLoop& loop, const CFirmwareImage& image, bool fast);
    ~EngineHost() override;
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    // Opens COM<n> as the window does; a port that did not open is closed again.
    PortOpenResult Open(std::int32_t portNumber);
    // Opens the device at `path` itself, as Open does COM<n>.
    PortOpenResult OpenPath(const std::string& path);
    plat::DWORD SetRate(int rate);
    void ClosePort();
    bool PortOpen() const { return m_fast ? m_fastLink.IsOpen() : m_comm.IsOpen(); }
    // The device hung up or went away while the port was open.
    bool DeviceGone() const { return m_deviceGone; }

    CDownloadSequencer& Sequencer() { return m_sequencer; }
    KeptView& View() { return m_view; }
    // Bytes that came in since the host was made, frames or not.
    std::uint64_t BytesReceived() const { return m_bytesReceived; }
    // Hears the line: opening (once its rate is set), writes, reads, timers,
    // line events, closing. Null: nothing does. Before the port is opened.
    void SetTap(IWireTap* tap);

private:
    PortOpenResult Opened(PortOpenResult result);
    PortOpenResult OpenFast(const std::string& path);
    void OnPiece(const std::uint8_t* bytes, std::uint32_t count);
    void OnDeviceGone();
    void OnNotice(const PortNotice& notice);
    void OnPortReceive(plat::WPARAM port);
    void OnLineNotice(const PortNotice& notice);
    void OnPortDisconnected(plat::WPARAM port);
    void StartTimer(plat::UINT_PTR id, plat::UINT periodMs) override;
    void StopTimer(plat::UINT_PTR id) override;

    EventLoop& m_loop;
    const bool m_fast;  // before the sequencer, which takes the link it names
    // Before the port: both outlive its workers. Each post delivers one notice.
    EventLoop::Inbox m_inbox{m_loop, [this] { m_notices.DeliverOne([this](const PortNotice& n) { OnNotice(n); }); }};
    CPortNoticeQueue m_notices{[this] { m_inbox.Post(); }};
    CCommPort m_comm;
    CChunkQueue m_rxHistory;
    TappedPortLink m_link{m_comm};
    FastLink m_fastLink{m_loop, [this](const std::uint8_t* b, std::uint32_t n) { OnPiece(b, n); },
                        [this] { OnDeviceGone(); }};
    KeptView m_view{[this] { ClosePort(); }};
    std::set<plat::UINT_PTR> m_timers;  // started on the loop, not yet stopped; outlives the sequencer
    CDownloadSequencer m_sequencer;
    std::uint64_t m_bytesReceived = 0;
    bool m_deviceGone = false;
    IWireTap* m_tap = nullptr;
    std::string m_openPath;  // the device opened, for the tap
    bool m_tappedOpen = false;  // the tap heard the opening and not yet the closing
};

}  // namespace quelb::flash
