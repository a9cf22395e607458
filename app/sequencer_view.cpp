// The window's side of the download sequencer: its handlers hand the
// buttons, the ticks and the received bytes to the sequencer, and the
// sequencer shows what it does through the window's title bar, message
// boxes, buttons, lamps, progress bar and bound texts.
#include <QLabel>
#include <QPushButton>

#include "app/upgrade_dlg.h"
#include "app/icon_images.h"
#include "widgets/qt_text.h"
#include "protocol/receive_path.h"
#include "resources/icons.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"
#include "serial/port_messages.h"

namespace quelb {

void CUpgradeDlg::OnConnect() { m_sequencer.OnConnect(); }
void CUpgradeDlg::OnReadVersions() { m_sequencer.OnReadVersions(); }
void CUpgradeDlg::OnDownload() { m_sequencer.OnDownload(); }
void CUpgradeDlg::OnStopDownload() { m_sequencer.OnStopDownload(); }
void CUpgradeDlg::OnTimer(plat::UINT_PTR id) { m_sequencer.OnTimer(id); }
void CUpgradeDlg::ParseResponse(const std::uint8_t* b, std::uint32_t count) { m_sequencer.ParseResponse(b, count); }

// One notice per wake-up: a handler that runs a nested loop (a message
// box) still hears the notices that come meanwhile, each in its turn.
void CUpgradeDlg::DeliverPortNotice() {
    m_portNotices.DeliverOne([this](const PortNotice& notice) {
        if (notice.message == WM_PORT_RECEIVE) OnPortReceive(notice.port, notice.lParam);
        if (notice.message == WM_PORT_DISCONNECTED) OnPortDisconnected(notice.port, notice.lParam);
    });
}

void CUpgradeDlg::OnPortReceive(plat::WPARAM wParam, plat::LPARAM) {
    if (static_cast<std::int32_t>(wParam) != m_comm.m_nPort) return;
    ReceiveAndParse(m_comm, m_rxHistory, m_sequencer);
}

// The device went away: the sequence stops and the port closes, as its
// button closes it; it can be opened again once the device is back.
void CUpgradeDlg::OnPortDisconnected(plat::WPARAM wParam, plat::LPARAM) {
    if (static_cast<std::int32_t>(wParam) != m_comm.m_nPort || !m_comm.IsOpen()) return;
    m_sequencer.OnDeviceGone();
    OnPortButton();
}

void CUpgradeDlg::ShowStatus(const char* text) {
    setWindowTitle(plat::qt::ToQString(text));
    setAccessibleName(windowTitle());
}

void CUpgradeDlg::ShowMessage(const char* text) { MessageBox(text); }
void CUpgradeDlg::ShowNotice(const char* text) { MessageBox(text, res::kTextCaptionNotice, plat::MB_ICONEXCLAMATION); }

void CUpgradeDlg::ShowLamp(QLabel* lamp, bool lit) {
    lamp->setPixmap(plat::qt::IconPixmap(res::FindIcon(lit ? res::IDI_LAMP_ON : res::IDI_LAMP_OFF)));
}

void CUpgradeDlg::ShowLinkLamp(bool lit) { ShowLamp(m_lampLink, lit); }
void CUpgradeDlg::ShowConnectText(const char* text) { m_form.SetText(res::IDC_CONNECT, text); }

void CUpgradeDlg::EnableDownload(bool enable) {
    m_btnDownload->setEnabled(enable);
    m_btnStop->setEnabled(enable);
}

void CUpgradeDlg::EnableConnect(bool enable) {
    m_btnConnect->setEnabled(enable);
    m_btnRead->setEnabled(enable);
}

void CUpgradeDlg::SetBarRange(std::int32_t lower, std::int32_t upper) { m_progress->SetBarRange(lower, upper); }
void CUpgradeDlg::SetBarPos(std::int32_t position) { m_progress->SetBarPos(position); }

plat::CString* CUpgradeDlg::TextMember(SequencerText which) {
    switch (which) {
    case SequencerText::DeviceHw: return &m_deviceHwText;
    case SequencerText::DeviceSw: return &m_deviceSwText;
    case SequencerText::DeviceSize: return &m_deviceSizeText;
    case SequencerText::UniqueId: return &m_uniqueIdText;
    case SequencerText::ReturnedId: return &m_returnedIdText;
    case SequencerText::ImageHw: return &m_imageHwText;
    }
    return nullptr;
}

plat::CString CUpgradeDlg::Text(SequencerText which) const {
    const plat::CString* text = const_cast<CUpgradeDlg*>(this)->TextMember(which);
    return text != nullptr ? *text : plat::CString();
}

void CUpgradeDlg::SetText(SequencerText which, const plat::CString& text) {
    if (plat::CString* member = TextMember(which)) *member = text;
}

void CUpgradeDlg::PushTexts() { ShowTexts(); }
void CUpgradeDlg::PressPortButton() { OnPortButton(); }

// A timer started again starts its period anew, as a window timer does.
void CUpgradeDlg::StartTimer(plat::UINT_PTR id, plat::UINT periodMs) {
    const auto [timer, made] = m_timers.try_emplace(id);
    if (made) {
        timer->second.setTimerType(Qt::PreciseTimer);
        connect(&timer->second, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->second.start(static_cast<int>(periodMs));
}

void CUpgradeDlg::StopTimer(plat::UINT_PTR id) {
    if (const auto timer = m_timers.find(id); timer != m_timers.end()) timer->second.stop();
}

}  // namespace quelb
