// The main window's side of the serial link: the list of ports, opening and
// closing the port, and the line settings written into the open port.
#include <QComboBox>
#include <QPushButton>

#include <cstdlib>
#include <vector>

#include "app/upgrade_dlg.h"
#include "widgets/combo_entries.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"
#include "serial/line_settings.h"
#include "serial/port_names.h"
#include "serial/port_open.h"

namespace quelb {
namespace {

constexpr int kComPrefixLength = 3;  // "COM"

// The number that starts right after the first three characters; 0 without digits.
std::int32_t PortNumberOf(const plat::CString& entry) {
    // COM12 gives 12, and COM alone reaches atoi as an empty text and gives 0. A shorter entry has
    // to leave here, or the number would be read from past the text's end.
    if (entry.GetLength() < kComPrefixLength) return 0;
    return static_cast<std::int32_t>(std::atoi(entry.c_str() + kComPrefixLength));
}

}  // namespace

void CUpgradeDlg::EnumSerialPorts() {
    const std::vector<PortName> names = ListPortNames();
    for (int j = 0; j < static_cast<int>(names.size()); ++j) {
        plat::qt::InsertEntry(*m_comboPort, j, names[static_cast<std::size_t>(j)].name);
        plat::qt::SetEntryTip(*m_comboPort, j, names[static_cast<std::size_t>(j)].device);
    }
}

void CUpgradeDlg::InitPortList() {
    m_image.m_imageLength = 0;
    EnumSerialPorts();
    if (m_comboPort->count() <= 0) {
        MessageBox(res::kTextMsgNoSerialPort, res::kTextCaptionNotice, plat::MB_ICONWARNING);
        return;
    }
    g_lineSettings.m_portNumber = PortNumberOf(plat::qt::EntryText(*m_comboPort, 0));
    g_lineSettings.m_baudText = kDefaultBaudText;
    plat::qt::SelectEntry(*m_comboPort, 0);
    plat::qt::SelectEntry(*m_comboBaud, kDefaultBaudIndex);
    g_lineSettings.m_baudIndex = kDefaultBaudIndex;
    g_lineSettings.m_appliedBaudIndex = 0;
    OnPortButton();
}

void CUpgradeDlg::ShowPortState(bool open) {
    m_form.SetText(res::IDC_PORT_BUTTON, open ? res::kTextPortClose : res::kTextPortOpen);
    ShowLamp(m_lampPort, open);
}

void CUpgradeDlg::OnPortButton() {
    if (!m_comm.IsOpen()) {
        OpenSelectedPort();
    } else {
        m_comm.Close(kStopWaitMs);
        ShowPortState(false);
        m_btnDownload->setEnabled(false);
        m_btnStop->setEnabled(false);
        m_btnConnect->setEnabled(false);
        m_btnRead->setEnabled(false);
    }
    update();
}

void CUpgradeDlg::OpenSelectedPort() {
    const std::int32_t n = g_lineSettings.m_portNumber;
    // The error number is taken where the failing step leaves it, so that
    // closing the port afterwards cannot change what the message shows.
    const PortOpenResult open = OpenCommPort(m_comm, n);
    if (!open.opened) {
        m_comm.Close(kStopWaitMs);
        ShowPortState(false);
        MessageBox(plat::CString::Formatted(res::kTextMsgOpenFailFormat, n, static_cast<int>(open.error)));
        return;
    }
    ApplyBaudRate();
    ShowPortState(true);
    const bool imagePresent = m_image.m_imageLength > 0;
    m_btnDownload->setEnabled(imagePresent);
    m_btnStop->setEnabled(imagePresent);
    m_btnRead->setEnabled(true);
    m_btnConnect->setEnabled(true);
}

void CUpgradeDlg::ApplyBaudRate() {
    if (!m_comm.IsOpen()) return;
    SaveTexts();
    const int rate = std::atoi(g_lineSettings.m_baudText.c_str());
    const plat::DWORD error = SetLineRate(m_comm, rate);
    if (error == 0) {
        g_lineSettings.m_appliedBaudIndex = g_lineSettings.m_baudIndex;
        ShowPortState(true);
        return;
    }
    plat::qt::SelectEntry(*m_comboBaud, g_lineSettings.m_appliedBaudIndex);
    MessageBox(plat::CString::Formatted(res::kTextMsgBaudFailFormat, rate, kLineParity, kLineDataBits, kLineStopBits,
                                        static_cast<int>(error)));
}

void CUpgradeDlg::OnSelchangeBaud() {
    const int sel = m_comboBaud->currentIndex();
    g_lineSettings.m_baudIndex = static_cast<std::uint8_t>(sel);
    if (sel >= 0 && sel < kBaudRateCount) g_lineSettings.m_baudText = res::kBaudRateTexts[sel];
    ApplyBaudRate();
}

void CUpgradeDlg::OnSelchangePort() {
    if (m_comm.IsOpen()) m_comm.Close(kStopWaitMs);
    const int sel = m_comboPort->currentIndex();
    if (sel < 0) {
        MessageBox(res::kTextMsgNoPortSelected, res::kTextCaptionNotice, plat::MB_ICONWARNING);
        return;
    }
    g_lineSettings.m_portNumber = PortNumberOf(plat::qt::EntryText(*m_comboPort, sel));
    OpenSelectedPort();
}

}  // namespace quelb
