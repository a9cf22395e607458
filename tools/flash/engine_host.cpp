#include "tools/flash/engine_host.h"

#include "platform/event_core.h"
#include "platform/message_map.h"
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

EngineHost::EngineHost(plat::headless::HeadlessSystem& system, const CFirmwareImage& image, bool fast)
    : m_system(system), m_sequencer(m_link, *this, m_view, image), m_fast(fast) {
    CreateMessageOnly();
    m_portOwner.m_hWnd = GetSafeHwnd();
    m_comm.m_pOwner = &m_portOwner;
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
    plat::EventCore::Instance().KillTimers(GetSafeHwnd());
    ClosePort();
}

const plat::MessageMapBase* EngineHost::GetMessageMap() const {
    using T = EngineHost;
    static const plat::MessageMap<T> map{
        plat::OnMessage<&T::OnPortReceive>(WM_PORT_RECEIVE),
        plat::OnMessage<&T::OnPortDisconnected>(WM_PORT_DISCONNECTED),
        plat::OnTimerEntry<&T::OnTimer>(),
    };
    return &map;
}

PortOpenResult EngineHost::Open(std::int32_t portNumber) {
    m_deviceGone = false;
    const PortOpenResult result = OpenCommPort(m_comm, portNumber);
    if (!result.opened) m_comm.Close(kStopWaitMs);
    // A line whose driver has no such setting (a pseudo-terminal) goes without.
    if (result.opened && m_fast) m_comm.m_hComm->RequestLowLatency();
    return result;
}

plat::DWORD EngineHost::SetRate(int rate) { return m_comm.IsOpen() ? SetLineRate(m_comm, rate) : 0; }

void EngineHost::ClosePort() {
    if (m_comm.IsOpen()) m_comm.Close(kStopWaitMs);
}

plat::LRESULT EngineHost::OnPortReceive(plat::WPARAM wParam, plat::LPARAM) {
    if (static_cast<std::int32_t>(wParam) != m_comm.m_nPort) return 1;
    m_bytesReceived += ReceiveAndParse(m_comm, m_rxHistory, m_sequencer);
    // After the next request has gone, so that the worker's turn does not
    // come between the answer and that request.
    if (m_fast) m_comm.NoticeHandled();
    return 1;
}

plat::LRESULT EngineHost::OnPortDisconnected(plat::WPARAM wParam, plat::LPARAM) {
    if (static_cast<std::int32_t>(wParam) != m_comm.m_nPort || !m_comm.IsOpen()) return 1;
    m_deviceGone = true;
    m_sequencer.OnDeviceGone();
    ClosePort();
    return 1;
}

void EngineHost::OnTimer(plat::UINT_PTR id) { m_sequencer.OnTimer(id); }

void EngineHost::StartTimer(plat::UINT_PTR id, plat::UINT periodMs) {
    plat::EventCore::Instance().SetTimer(GetSafeHwnd(), id, periodMs, m_system.NowMs());
    m_system.TimersChanged();
}

void EngineHost::StopTimer(plat::UINT_PTR id) { plat::EventCore::Instance().KillTimer(GetSafeHwnd(), id); }

}  // namespace quelb::flash
