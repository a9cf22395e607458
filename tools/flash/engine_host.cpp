#include "tools/flash/engine_host.h"

#include <cerrno>
#include <optional>

#include "platform/serial_ports.h"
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
    : m_loop(loop),
      m_fast(fast),
      m_sequencer(m_fast ? static_cast<ISequencerLink&>(m_fastLink) : m_link, *this, m_view, image) {
    m_comm.m_pOwner = &m_notices;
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
    if (!m_fast) return Opened(OpenCommPort(m_comm, portNumber));
    const std::optional<std::string> path = portNumber >= kMinPortNumber && portNumber <= kMaxPortNumber
                                                ? plat::ResolveComPort(portNumber, plat::CurrentSerialPortSources())
                                                : std::nullopt;
    return path ? OpenFast(*path) : PortOpenResult{false, ENOENT};
}

PortOpenResult EngineHost::OpenPath(const std::string& path) {
    m_deviceGone = false;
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
    if (m_fast) {
        if (!m_fastLink.IsOpen()) return 0;
        return static_cast<plat::DWORD>(m_fastLink.SetRate(static_cast<std::uint32_t>(rate)));
    }
    return m_comm.IsOpen() ? SetLineRate(m_comm, rate) : 0;
}

void EngineHost::ClosePort() {
    m_fastLink.Close();
    if (m_comm.IsOpen()) m_comm.Close(kStopWaitMs);
}

void EngineHost::OnPiece(const std::uint8_t* bytes, std::uint32_t count) {
    m_bytesReceived += count;
    m_sequencer.ParseResponse(bytes, count);
}

void EngineHost::OnDeviceGone() {
    m_deviceGone = true;
    m_sequencer.OnDeviceGone();
}

// The other line events go unheard, as in the window.
void EngineHost::OnNotice(const PortNotice& notice) {
    if (notice.message == WM_PORT_RECEIVE) OnPortReceive(notice.port);
    if (notice.message == WM_PORT_DISCONNECTED) OnPortDisconnected(notice.port);
}

void EngineHost::OnPortReceive(plat::WPARAM port) {
    if (static_cast<std::int32_t>(port) != m_comm.m_nPort) return;
    m_bytesReceived += ReceiveAndParse(m_comm, m_rxHistory, m_sequencer);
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
