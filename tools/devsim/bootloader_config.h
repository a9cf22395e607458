// What the simulated bootloader reports and what it refuses. Plain value.
#pragma once

#include <cstdint>
#include <optional>

#include "tools/devsim/text_field.h"

namespace quelb::devsim {

enum class IdMode {
    AlwaysMatch,    // every product-ID query answers 0xAA
    DeviceIdCheck,  // 0x55 with the device ID until a query carries it
    UnknownResult,  // every query answers with result 0x33, which no tool knows
    NeverMatch,     // 0x55 with the device ID to every query, its own ID too
};

struct BootloaderConfig {
    TextField hardwareVersion = *MakeTextField("SIM-HW-1.0");
    TextField softwareVersion = *MakeTextField("SIM-SW-1.0");
    std::uint32_t programSize = 0;
    TextField deviceId = *MakeTextField("SIM0000000000001");
    IdMode idMode = IdMode::AlwaysMatch;

    bool refuseProductId = false;
    std::optional<std::uint32_t> refusePacket;  // a data packet index (offset / 1024)
    bool refuseIdWrite = false;
    bool keepVersions = false;  // an update that does not take: the versions stay at a reset
};

}  // namespace quelb::devsim
