#include "tools/flash/engine_host.h"

#include "protocol/frame.h"
#include "protocol/receive_path.h"
#include "resources/texts.h"
#include "serial/line_settings.h"
#include "serial/port_messages.h"

namespace quelb::flash {
namespace {

constexpr std::uint32_t kHistoryChunkBytes = 10240;

}  // namespace

plat::CString KeptView::Text(SequencerText which) const {
    const auto it = texts_.find(which);
    return it != texts_.end() ? it->second : plat::CString();
}

EngineHost::EngineHost(EventLoop& loop, const CFirmwareImage& image, bool fast)
    : m_loop(loop), m_sequencer(m_link, *this, m_view, image), m_fast(fast) {
    m_comm.m_pOwner = &m_notices;
    if (m_fast) {
        m_comm.SetFrameRule(&FrameReadLength);
        // Nothing here waits for the output to drain: a notice after every
        // request would only wake the loop.
        m_comm.m_dwEventMask &= ~plat::EV_TXEMPTY;
    }
    m_rxHistory.SetChunkSize(kHistoryChunkBytes);
    for (const SequencerText t : {SequencerText::DeviceHw, SequencerText::DeviceSw, SequencerText::DeviceSize})
        m_view.SetText(t, res::kTextNotRead);
}

EngineHost::~EngineHost() {
    for (const plat::UINT_PTR id : m_timers) m_loop.StopTimer(id);
    ClosePort();
}

PortOpenResult EngineHost::Open(std::int32_t portNumber) {
    m_deviceGone = false;
    return Opened(OpenCommPort(m_comm, portNumber));
}

PortOpenResult EngineHost::OpenPath(const std::string& path) {
    m_deviceGone = false;
    return Opened(OpenCommPortAt(m_comm, path));
}

PortOpenResult EngineHost::Opened(PortOpenResult result) {
    if (!result.opened) m_comm.Close(kStopWaitMs);
    // A line whose driver has no such setting (a pseudo-terminal) goes without.
    if (result.opened && m_fast) m_comm.m_hComm->RequestLowLatency();
    return result;
}

plat::DWORD EngineHost::SetRate(int rate) { return m_comm.IsOpen() ? SetLineRate(m_comm, rate) : 0; }

void EngineHost::ClosePort() {
    if (m_comm.IsOpen()) m_comm.Close(kStopWaitMs);
}

// The other line events go unheard, as in the window.
void EngineHost::OnNotice(const PortNotice& notice) {
    if (notice.message == WM_PORT_RECEIVE) OnPortReceive(notice.port);
    if (notice.message == WM_PORT_DISCONNECTED) OnPortDisconnected(notice.port);
}

void EngineHost::OnPortReceive(plat::WPARAM port) {
    if (static_cast<std::int32_t>(port) != m_comm.m_nPort) return;
    m_bytesReceived += ReceiveAndParse(m_comm, m_rxHistory, m_sequencer);
    // After the next request has gone, so that the worker's turn does not
    // come between the answer and that request.
    if (m_fast) m_comm.NoticeHandled();
}

void EngineHost::OnPortDisconnected(plat::WPARAM port) {
    if (static_cast<std::int32_t>(port) != m_comm.m_nPort || !m_comm.IsOpen()) return;
    m_deviceGone = true;
    m_sequencer.OnDeviceGone();
    ClosePort();
}

void EngineHost::StartTimer(plat::UINT_PTR id, plat::UINT periodMs) {
    m_timers.insert(id);
    m_loop.StartTimer(id, periodMs, [this, id] { m_sequencer.OnTimer(id); });
}

void EngineHost::StopTimer(plat::UINT_PTR id) {
    m_timers.erase(id);
    m_loop.StopTimer(id);
}

}  // namespace quelb::flash
