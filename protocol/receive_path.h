// The receive path: reads what the port holds, keeps the bytes in the
// receive history (the last kHistoryWindowBytes of them, so that a line
// that never stops sending costs no memory over time) and hands the bytes
// of this one notification to the sequencer's parser. Called once per
// receive notification of the port; the count of bytes read.
// Thread: the port owner's (user-interface) thread, which alone touches
// `history`.
#pragma once

#include "protocol/download_sequencer.h"
#include "serial/chunk_queue.h"
#include "serial/comm_port.h"

namespace quelb {

std::uint32_t ReceiveAndParse(CCommPort& port, CChunkQueue& history, CDownloadSequencer& sequencer);

}  // namespace quelb
