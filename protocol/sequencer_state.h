// The download sequencer's process-wide state and its timers, steps,
// periods and limits, each named once with its unit. Only the
// user-interface thread reads or writes the state.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace quelb {

extern std::int8_t g_step;
extern std::uint8_t g_targetStep;
extern std::uint32_t g_configPacketSize;
extern std::uint32_t g_packetSize;

// Steps.
inline constexpr std::int8_t STEP_START = -1;  // 255: started, nothing sent yet
inline constexpr std::int8_t STEP_HANDSHAKE = 0;
inline constexpr std::int8_t STEP_PRODUCT_ID = 1;
inline constexpr std::int8_t STEP_READ_VERSIONS = 2;
inline constexpr std::int8_t STEP_SET_VERSIONS = 3;
inline constexpr std::int8_t STEP_DATA = 4;
inline constexpr std::int8_t STEP_WRITE_ID = 5;
inline constexpr std::int8_t STEP_FINISHED = 6;
inline constexpr std::uint8_t kConnectTarget = 3;
inline constexpr std::uint8_t kDownloadTarget = 6;

// Timers of the main window.
inline constexpr plat::UINT_PTR kSequencerTimer = 1;
inline constexpr plat::UINT_PTR kReadCheckTimer = 3;

// Periods in milliseconds.
inline constexpr plat::UINT kDownloadStartMs = 200;
inline constexpr plat::UINT kConnectStartMs = 30;
inline constexpr plat::UINT kReadCheckMs = 200;
inline constexpr plat::UINT kStartPauseMs = 2000;    // the tick at step 255
inline constexpr plat::UINT kHandshakeMs = 30;       // step 0
inline constexpr plat::UINT kStepAnswerMs = 1000;    // steps 1, 2, 4, 5
inline constexpr plat::UINT kSetVersionsMs = 2000;   // step 3
inline constexpr plat::UINT kAnswerRestartMs = 10;   // an answer moves on at once
inline constexpr plat::UINT kDataAckMs = 1000;       // after a data acknowledgement
inline constexpr plat::UINT kConnectStepMs = 200;    // set by the connect step, replaced by the tick

// A step that counts tries waits at least as long as its request and the
// longest answer need on the wire at the line's rate, plus the quiet time
// that ends a read and a margin; at 19200 baud and above the table's
// periods are the longer ones.
inline constexpr plat::UINT kReadQuietMs = 50;
inline constexpr plat::UINT kWireMarginMs = 200;
inline constexpr std::uint32_t kLongestAnswerBytes = 48;  // the versions answer
inline constexpr std::uint32_t kBitsPerLineByte = 10;     // 8N1

// Limits.
inline constexpr std::uint8_t kMaxTries = 10;
inline constexpr std::uint32_t kMaxHandshakes = 400;

// Sizes in bytes.
inline constexpr std::uint32_t kPacketBytes = 1024;
inline constexpr std::uint32_t kImageHeaderBytes = 48;
inline constexpr std::uint32_t kImageTrailerBytes = 16;
inline constexpr std::uint32_t kImageFrameBytes = kImageHeaderBytes + kImageTrailerBytes;
inline constexpr std::uint32_t kImageSlackBytes = 300;  // the buffer is the file plus this
inline constexpr std::uint32_t kTextFieldBytes = 16;
inline constexpr std::uint32_t kScratchBytes = 10240;
inline constexpr std::uint32_t kReadRequestBytes = 1023;
inline constexpr std::uint32_t kHistoryWindowBytes = 64 * 1024;  // the receive history keeps the last of these

}  // namespace quelb
