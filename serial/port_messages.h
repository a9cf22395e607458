// The window messages that the serial port object sends its owner. wParam
// is always the port number.
#pragma once

#include "platform/types.h"

namespace quelb {

inline constexpr plat::UINT WM_PORT_RECEIVE = plat::WM_USER + 618;
inline constexpr plat::UINT WM_PORT_CTS = plat::WM_USER + 619;
inline constexpr plat::UINT WM_PORT_DSR = plat::WM_USER + 620;
inline constexpr plat::UINT WM_PORT_RING = plat::WM_USER + 621;
inline constexpr plat::UINT WM_PORT_RLSD = plat::WM_USER + 622;
inline constexpr plat::UINT WM_PORT_BREAK = plat::WM_USER + 623;
inline constexpr plat::UINT WM_PORT_TXEMPTY = plat::WM_USER + 624;
inline constexpr plat::UINT WM_PORT_ERROR = plat::WM_USER + 625;
inline constexpr plat::UINT WM_PORT_RXFLAG = plat::WM_USER + 626;
inline constexpr plat::UINT WM_PORT_SPARE1 = plat::WM_USER + 627;
inline constexpr plat::UINT WM_PORT_SPARE2 = plat::WM_USER + 628;
inline constexpr plat::UINT WM_PORT_SPARE3 = plat::WM_USER + 629;
inline constexpr plat::UINT WM_PORT_SPARE4 = plat::WM_USER + 630;
inline constexpr plat::UINT WM_PORT_SPARE5 = plat::WM_USER + 631;
// The device hung up or went away (an adapter pulled, the far end of a
// pseudo-terminal closed); posted once per opening of the port.
inline constexpr plat::UINT WM_PORT_DISCONNECTED = plat::WM_USER + 632;

}  // namespace quelb
