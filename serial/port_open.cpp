#include "serial/port_open.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/last_error.h"
#include "serial/line_settings.h"

namespace quelb {

namespace {

// The device named in the port, its settings, and its workers where its mode has them.
PortOpenResult OpenNamed(CCommPort& port) {
    const bool opened =
        port.Open() && port.Configure() && ((port.m_dwMode & PORT_ANY_THREAD) == 0 || port.StartThreads(0));
    return {opened, opened ? 0 : plat::GetLastError()};
}

}  // namespace

PortOpenResult OpenCommPort(CCommPort& port, std::int32_t n) {
    if (n < kMinPortNumber || n > kMaxPortNumber) return {false, plat::GetLastError()};
    port.m_nPort = n;
    std::snprintf(port.m_szDevice, sizeof port.m_szDevice, "\\\\.\\COM%d", n);
    return OpenNamed(port);
}

PortOpenResult OpenCommPortAt(CCommPort& port, const std::string& path) {
    if (path.size() >= sizeof port.m_szDevice) return {false, ENAMETOOLONG};
    port.m_nPort = kNoComNumber;
    std::memcpy(port.m_szDevice, path.c_str(), path.size() + 1);
    return OpenNamed(port);
}

plat::DWORD SetLineRate(CCommPort& port, int rate) {
    plat::DCB& dcb = port.m_dcb;
    port.m_hComm->GetCommState(&dcb);
    dcb.BaudRate = static_cast<plat::DWORD>(rate);
    dcb.ByteSize = kLineDataBits;
    dcb.Parity = kLineParity;
    dcb.StopBits = kLineStopBits;
    if (port.m_hComm->SetCommState(dcb)) return 0;
    // The error is taken before the settings are read back, because that call may replace the last
    // error.
    const plat::DWORD error = plat::GetLastError();
    port.m_hComm->GetCommState(&dcb);
    return error;
}

}  // namespace quelb
