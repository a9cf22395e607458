// The serial port object's modes, sizes, time-outs and periods, each named
// once with its unit.
#pragma once

#include "platform/types.h"

namespace quelb {

using plat::DWORD;

// Mode word bits.
inline constexpr DWORD PORT_EVENT_THREAD = 0x001;
inline constexpr DWORD PORT_OVERLAPPED = 0x002;
inline constexpr DWORD PORT_RX_QUEUE = 0x004;
inline constexpr DWORD PORT_TX_QUEUE = 0x008;
inline constexpr DWORD PORT_POLL_THREAD = 0x010;
inline constexpr DWORD PORT_WRITER_THREAD = 0x020;
inline constexpr DWORD PORT_START_SUSPENDED = 0x040;
inline constexpr DWORD PORT_HIGH_PRIORITY = 0x080;
inline constexpr DWORD PORT_FLUSH_ON_CLOSE = 0x100;
inline constexpr DWORD PORT_DRAIN_ON_STOP = 0x200;
// The workers a mode asks for.
inline constexpr DWORD PORT_ANY_THREAD = PORT_EVENT_THREAD | PORT_POLL_THREAD | PORT_WRITER_THREAD;
inline constexpr DWORD PORT_ANY_FLUSH = PORT_FLUSH_ON_CLOSE | PORT_DRAIN_ON_STOP;
// The mode the window gives its port.
inline constexpr DWORD kDefaultPortMode = PORT_EVENT_THREAD | PORT_OVERLAPPED;

// Line events that worker 0 watches (everything but the flag character).
inline constexpr DWORD kDefaultEventMask = 0x1FD;

inline constexpr int kWorkerCount = 3;
inline constexpr int kEventWorker = 0;
inline constexpr int kPollWorker = 1;
inline constexpr int kWriterWorker = 2;

// Sizes in bytes.
inline constexpr DWORD kDriverBufferBytes = 4096;
inline constexpr DWORD kPortQueueChunkBytes = 32760;
inline constexpr DWORD kSendStepBytes = 1024;
// A device's path with its ending zero, as long as the system takes one.
inline constexpr DWORD kDeviceNameBytes = 4096;
inline constexpr DWORD kDcbBytes = 28;

// Device time-outs in milliseconds: read interval, read total, write
// multiplier per byte and write constant, for the overlapped mode and the plain one.
inline constexpr DWORD kReadIntervalMs = 50;
inline constexpr DWORD kReadTotalOverlappedMs = 500;
inline constexpr DWORD kReadTotalPlainMs = 250;
inline constexpr DWORD kWriteMultiplierOverlappedMs = 1;
inline constexpr DWORD kWriteConstantOverlappedMs = 10000;
inline constexpr DWORD kWriteMultiplierPlainMs = 0;
inline constexpr DWORD kWriteConstantPlainMs = 250;

// Periods of the worker loops in milliseconds.
inline constexpr DWORD kEventRetryMs = 10;   // bytes still waiting, or a failed wait
inline constexpr DWORD kPlainWaitMs = 50;    // the plain event loop's wake-up wait
inline constexpr DWORD kPollPeriodMs = 50;   // the receive poll
inline constexpr DWORD kWriterWaitMs = 200;  // the writer's wake-up wait
inline constexpr DWORD kDrainStepMs = 50;    // checks of the output queue while draining
// The longest a drain before stopping waits for the output queue, in ms.
inline constexpr DWORD kDrainLimitMs = 10000;
// A timed read gives up when no more than this is left of its time-out, in ms.
inline constexpr DWORD kTimedReadSlackMs = 5;
// The wait for each worker when the port closes, in ms, and how often a
// worker that has not ended yet is woken again meanwhile.
inline constexpr DWORD kStopWaitMs = 500;
inline constexpr DWORD kStopRewakeMs = 10;
// A close waits for bytes just written to leave: as long as the line takes
// to carry them, plus this margin in ms for the sender thread to get its
// turn on a busy computer.
inline constexpr DWORD kCloseDrainMs = 1000;
// Bit times of one byte on the line (start, 8 data, stop), and ms per second.
inline constexpr DWORD kLineBitsPerByte = 10;
inline constexpr DWORD kMsPerSecond = 1000;

// A waiting count that could not be read, for the dispatcher's read request.
inline constexpr DWORD kUnknownCount = 0xFFFFFFFFu;

}  // namespace quelb
