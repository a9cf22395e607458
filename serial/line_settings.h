// CLineSettings: the chosen port number and baud rate, one record for the
// whole process (g_lineSettings). Only the user-interface thread touches it.
#pragma once

#include <cstdint>

#include "platform/cstring.h"

namespace quelb {

class CLineSettings {
public:
    std::uint8_t m_baudIndex = 0;         // list index last chosen; 255: none
    std::uint8_t m_appliedBaudIndex = 0;  // list index the open port last accepted
    plat::CString m_baudText;             // the rate to apply, decimal
    std::int32_t m_portNumber = 0;        // COM number to open
};

extern CLineSettings g_lineSettings;

// Baud list entries and the settings written with every rate.
inline constexpr int kBaudRateCount = 14;
inline constexpr std::uint8_t kDefaultBaudIndex = 11;  // "115200"
inline constexpr char kDefaultBaudText[] = "115200";
inline constexpr std::uint8_t kLineDataBits = 8;
inline constexpr std::uint8_t kLineParity = 0;    // none
inline constexpr std::uint8_t kLineStopBits = 0;  // one
inline constexpr int kMaxPortNames = 256;
inline constexpr int kMinPortNumber = 1;
inline constexpr int kMaxPortNumber = 1024;

}  // namespace quelb
