// The receive path: reads what the port holds, keeps every byte in the
// receive history and hands the bytes of this one notification to the
// sequencer's parser. Called once per receive notification of the port.
// Thread: the port owner's (user-interface) thread, which alone touches
// `history`.
#pragma once

#include "protocol/download_sequencer.h"
#include "serial/chunk_queue.h"
#include "serial/comm_port.h"

namespace quelb {

void ReceiveAndParse(CCommPort& port, CChunkQueue& history, CDownloadSequencer& sequencer);

}  // namespace quelb
