// The receive path: reads what the port holds, keeps the bytes in the
// receive history (the last kHistoryWindowBytes of them, so that a line
// that never stops sending costs no memory over time) and hands the bytes
// of this one notification to the sequencer's parser. Called once per
// receive notification of the port; the count of bytes read. `heard`, when
// given, is told the bytes before the parser decides on them (a trace).
// Thread: the port owner's (user-interface) thread, which alone touches
// `history`.
#pragma once

#include <cstdint>
#include <functional>

#include "protocol/download_sequencer.h"
#include "serial/chunk_queue.h"
#include "serial/comm_port.h"

namespace quelb {

using HeardBytes = std::function<void(const std::uint8_t* bytes, std::uint32_t count)>;

std::uint32_t ReceiveAndParse(CCommPort& port, CChunkQueue& history, CDownloadSequencer& sequencer,
                              const HeardBytes& heard = nullptr);

}  // namespace quelb
