// Opening port COM<n> as the window opens it (the device, its settings and
// the event worker), or a device by its path in the same steps, and setting
// the line rate with 8 data bits, no parity and one stop bit. The system's
// error number is taken at the failing call.
// Thread: the port owner's.
#pragma once

#include <cstdint>
#include <string>

#include "serial/comm_port.h"

namespace quelb {

// The port number of a port opened by its path.
inline constexpr std::int32_t kNoComNumber = 0;

struct PortOpenResult {
    bool opened = false;
    plat::DWORD error = 0;  // when not opened; may be 0 when the system left none
};

// A port that did not open completely is left for the caller to close.
PortOpenResult OpenCommPort(CCommPort& port, std::int32_t n);
// The device at `path` itself, with no COM number (its notices carry
// kNoComNumber); ENAMETOOLONG for a path the port cannot hold.
PortOpenResult OpenCommPortAt(CCommPort& port, const std::string& path);
// 0 or the error number; on a failure the port's settings are read back.
plat::DWORD SetLineRate(CCommPort& port, int rate);

}  // namespace quelb
