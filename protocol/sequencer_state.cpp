/*
 * Defines the sequencer's shared state; both packet sizes start at kPacketBytes.
 */
#include "protocol/sequencer_state.h"

namespace quelb {

std::int8_t g_step = 0;
std::uint8_t g_targetStep = 0;
std::uint32_t g_configPacketSize = kPacketBytes;
std::uint32_t g_packetSize = kPacketBytes;

}  // namespace quelb
