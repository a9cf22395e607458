/*
 * Joins the download sequencer to one of two serial links and routes what comes back. On the plain
 * link, notices from the port reach OnNotice, which passes received data on to the parser; on the
 * fast link, OnPiece and OnDeviceGone are called directly. Timers the sequencer starts run on the
 * event loop and call back into it. A tap, set before the port is opened, hears the opening at the
 * first successful SetRate, and m_tappedOpen pairs that with a single closing.
 */
#include "tools/flash/engine_host.h"

#include <cerrno>
#include <optional>

#include "platform/serial_ports.h"
#include "protocol/receive_path.h"
#include "protocol/sequencer_state.h"
#include "resources/texts.h"
#include "serial/line_settings.h"
#include "serial/port_messages.h"

namespace quelb::flash {
namespace {

constexpr std::uint32_t kHistoryChunkBytes = 10240;

}  // namespace

plat::CString KeptView::Text(SequencerText which) const {
    // A text that was not set yet reads as an empty string.
    const auto it = texts_.find(which);
    return it != texts_.end() ? it->second : plat::CString();
}

EngineHost::EngineHost(EventLoop& loop, const CFirmwareImage& image, bool fast)
    : m_loop(loop),
      m_fast(fast),
      m_sequencer(m_fast ? static_cast<ISequencerLink&>(m_fastLink) : m_link, *this, m_view, image) {
    m_comm.m_pOwner = &m_notices;
    m_rxHistory.SetChunkSize(kHistoryChunkBytes);
    // Until the sequencer sets these, a report shows them as not read instead of blank.
    for (const SequencerText t : {SequencerText::DeviceHw, SequencerText::DeviceSw, SequencerText::DeviceSize})
        m_view.SetText(t, res::kTextNotRead);
}

EngineHost::~EngineHost() {
    // The timers' callbacks hold `this`, and the loop outlives the host. The loop is called
    // directly because the host's own StopTimer would erase from m_timers during this walk.
    for (const plat::UINT_PTR id : m_timers) m_loop.StopTimer(id);
    ClosePort();
}

void EngineHost::SetTap(IWireTap* tap) {
    m_tap = tap;
    m_link.SetTap(tap);
    m_fastLink.SetTap(tap);
}

PortOpenResult EngineHost::Open(std::int32_t portNumber) {
    m_deviceGone = false;
    // The path is looked up only where it is used: the fast link opens by path, and a tap is told
    // it. Otherwise port 3 is simply kept as "COM3".
    const bool resolve = m_fast || m_tap != nullptr;
    const std::optional<std::string> path = resolve && portNumber >= kMinPortNumber && portNumber <= kMaxPortNumber
                                                ? plat::ResolveComPort(portNumber, plat::CurrentSerialPortSources())
                                                : std::nullopt;
    m_openPath = path.value_or("COM" + std::to_string(portNumber));
    if (!m_fast) return Opened(OpenCommPort(m_comm, portNumber));
    return path ? OpenFast(*path) : PortOpenResult{false, ENOENT};
}

PortOpenResult EngineHost::OpenPath(const std::string& path) {
    m_deviceGone = false;
    m_openPath = path;
    return m_fast ? OpenFast(path) : Opened(OpenCommPortAt(m_comm, path));
}

PortOpenResult EngineHost::Opened(PortOpenResult result) {
    if (!result.opened) m_comm.Close(kStopWaitMs);
    return result;
}

// A line whose driver has no low-latency setting (a pseudo-terminal) goes without.
PortOpenResult EngineHost::OpenFast(const std::string& path) {
    const int error = m_fastLink.Open(path);
    if (error != 0) return {false, static_cast<plat::DWORD>(error)};
    static_cast<void>(m_fastLink.RequestLowLatency());
    return {true, 0};
}

plat::DWORD EngineHost::SetRate(int rate) {
    plat::DWORD error = 0;
    if (m_fast) {
        // Setting the rate of a closed port does nothing and counts as no error.
        if (!m_fastLink.IsOpen()) return 0;
        error = static_cast<plat::DWORD>(m_fastLink.SetRate(static_cast<std::uint32_t>(rate)));
    } else {
        if (!m_comm.IsOpen()) return 0;
        error = SetLineRate(m_comm, rate);
    }
    // The opening is told here because the rate is part of it. Later changes of rate find
    // m_tappedOpen set and are not told as another opening.
    if (error == 0 && m_tap != nullptr && !m_tappedOpen) {
        m_tappedOpen = true;
        m_tap->OnOpen(m_openPath, static_cast<std::uint32_t>(rate), m_fast);
    }
    return error;
}

void EngineHost::ClosePort() {
    // Taken before the links are closed, since PortOpen would answer false afterwards.
    const bool wasOpen = PortOpen();
    m_fastLink.Close();
    if (m_comm.IsOpen()) m_comm.Close(kStopWaitMs);
    if (m_tap != nullptr && m_tappedOpen && wasOpen) {
        m_tappedOpen = false;
        // Only the fast link is asked whether it drained; the plain one is reported as drained.
        m_tap->OnClose(m_fast ? m_fastLink.Drained() : true);
    }
}

void EngineHost::OnPiece(const std::uint8_t* bytes, std::uint32_t count) {
    // Counted before parsing, so whatever the parser calls already sees a total that includes this
    // piece.
    m_bytesReceived += count;
    m_sequencer.ParseResponse(bytes, count);
}

void EngineHost::OnDeviceGone() {
    m_deviceGone = true;
    if (m_tap != nullptr) m_tap->OnLine(LineEvent{LineEvent::What::HangUp});
    // The tap hears the closing before the sequencer reacts, since the sequencer can reach
    // ClosePort through the view's port button. With the flag cleared, that call does not tell it
    // again.
    if (m_tap != nullptr && m_tappedOpen) {
        m_tappedOpen = false;
        m_tap->OnClose(m_fastLink.Drained());
    }
    m_sequencer.OnDeviceGone();
}

// The other line events go unheard by the engine, as in the window; a tap hears them.
void EngineHost::OnNotice(const PortNotice& notice) {
    if (notice.message == WM_PORT_RECEIVE) OnPortReceive(notice.port);
    else if (notice.message == WM_PORT_DISCONNECTED) OnPortDisconnected(notice.port);
    else if (m_tap != nullptr && static_cast<std::int32_t>(notice.port) == m_comm.m_nPort) OnLineNotice(notice);
}

void EngineHost::OnLineNotice(const PortNotice& notice) {
    LineEvent e;
    switch (notice.message) {
    case WM_PORT_ERROR:
        e.what = LineEvent::What::Error;
        // The meaning of lParam depends on the message: error bits here, and for the modem lines
        // below whether the line is on.
        e.errors = static_cast<std::uint32_t>(notice.lParam);
        break;
    case WM_PORT_CTS:
    case WM_PORT_DSR:
    case WM_PORT_RING:
    case WM_PORT_RLSD:
        e.what = LineEvent::What::Modem;
        e.modemMessage = notice.message;
        e.on = notice.lParam != 0;
        break;
    case WM_PORT_BREAK: e.what = LineEvent::What::Break; break;
    default: return;
    }
    m_tap->OnLine(e);
}

void EngineHost::OnPortReceive(plat::WPARAM port) {
    // Notices are queued, so one may arrive after another port was opened; those with a different
    // number are dropped.
    if (static_cast<std::int32_t>(port) != m_comm.m_nPort) return;
    if (m_tap == nullptr) {
        m_bytesReceived += ReceiveAndParse(m_comm, m_rxHistory, m_sequencer);
        return;
    }
    // The same receive path as above, with a callback that shows the tap the bytes read.
    m_bytesReceived += ReceiveAndParse(m_comm, m_rxHistory, m_sequencer,
                                       [this](const std::uint8_t* bytes, std::uint32_t count) { m_tap->OnRead(bytes, count); });
}


void EngineHost::OnPortDisconnected(plat::WPARAM port) {
    // A notice that comes after the port was closed is ignored, so the sequencer is not told
    // twice.
    if (static_cast<std::int32_t>(port) != m_comm.m_nPort || !m_comm.IsOpen()) return;
    if (m_tap != nullptr) m_tap->OnLine(LineEvent{LineEvent::What::HangUp});
    m_deviceGone = true;
    m_sequencer.OnDeviceGone();
    // If the sequencer already closed the port through the view, this finds it shut and the tap
    // hears no second closing.
    ClosePort();
}

void EngineHost::StartTimer(plat::UINT_PTR id, plat::UINT periodMs) {
    if (m_tap != nullptr) m_tap->OnTimerStart(id, periodMs);
    // Remembered so that the destructor can stop it. Starting an ID again keeps one entry here and
    // replaces the timer on the loop.
    m_timers.insert(id);
    m_loop.StartTimer(id, periodMs, [this, id] { m_sequencer.OnTimer(id); });
}

void EngineHost::StopTimer(plat::UINT_PTR id) {
    if (m_tap != nullptr) m_tap->OnTimerStop(id);
    m_timers.erase(id);
    m_loop.StopTimer(id);
}

}  // namespace quelb::flash
