// The window's side of the download sequencer: its handlers hand the
// buttons, the ticks and the received bytes to the sequencer, and the
// sequencer shows what it does through the window's title bar, message
// boxes, buttons, lamps, progress bar and bound texts.
#include "app/upgrade_dlg.h"
#include "platform/resources.h"
#include "protocol/receive_path.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"

namespace quelb {

void CUpgradeDlg::OnConnect() { m_sequencer.OnConnect(); }
void CUpgradeDlg::OnReadVersions() { m_sequencer.OnReadVersions(); }
void CUpgradeDlg::OnDownload() { m_sequencer.OnDownload(); }
void CUpgradeDlg::OnStopDownload() { m_sequencer.OnStopDownload(); }
void CUpgradeDlg::OnTimer(plat::UINT_PTR id) { m_sequencer.OnTimer(id); }
void CUpgradeDlg::ParseResponse(const std::uint8_t* b, std::uint32_t count) { m_sequencer.ParseResponse(b, count); }

plat::LRESULT CUpgradeDlg::OnPortReceive(plat::WPARAM wParam, plat::LPARAM) {
    if (static_cast<std::int32_t>(wParam) != m_comm.m_nPort) return 1;
    ReceiveAndParse(m_comm, m_rxHistory, m_sequencer);
    return 1;
}

// The device went away: the sequence stops and the port closes, as its
// button closes it; it can be opened again once the device is back.
plat::LRESULT CUpgradeDlg::OnPortDisconnected(plat::WPARAM wParam, plat::LPARAM) {
    if (static_cast<std::int32_t>(wParam) != m_comm.m_nPort || !m_comm.IsOpen()) return 1;
    m_sequencer.OnDeviceGone();
    OnPortButton();
    return 1;
}

void CUpgradeDlg::ShowStatus(const char* text) { SetWindowText(text); }
void CUpgradeDlg::ShowMessage(const char* text) { MessageBox(text); }
void CUpgradeDlg::ShowNotice(const char* text) { MessageBox(text, res::kTextCaptionNotice, plat::MB_ICONEXCLAMATION); }

void CUpgradeDlg::ShowLinkLamp(bool lit) {
    m_lampLink.SetIcon(plat::LoadIcon(lit ? res::IDI_LAMP_ON : res::IDI_LAMP_OFF));
}
void CUpgradeDlg::ShowConnectText(const char* text) { m_btnConnect.SetWindowText(text); }

void CUpgradeDlg::EnableDownload(bool enable) {
    m_btnDownload.EnableWindow(enable ? plat::TRUE : plat::FALSE);
    m_btnStop.EnableWindow(enable ? plat::TRUE : plat::FALSE);
}

void CUpgradeDlg::EnableConnect(bool enable) {
    m_btnConnect.EnableWindow(enable ? plat::TRUE : plat::FALSE);
    m_btnRead.EnableWindow(enable ? plat::TRUE : plat::FALSE);
}

void CUpgradeDlg::SetBarRange(std::int32_t lower, std::int32_t upper) { m_progress.SetBarRange(lower, upper); }
void CUpgradeDlg::SetBarPos(std::int32_t position) { m_progress.SetBarPos(position); }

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

void CUpgradeDlg::PushTexts() { UpdateData(plat::FALSE); }
void CUpgradeDlg::PressPortButton() { OnPortButton(); }

void CUpgradeDlg::StartTimer(plat::UINT_PTR id, plat::UINT periodMs) { SetTimer(id, periodMs); }
void CUpgradeDlg::StopTimer(plat::UINT_PTR id) { KillTimer(id); }

}  // namespace quelb
