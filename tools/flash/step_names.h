// A word for each step of the sequencer, for the JSON events.
#pragma once

#include <cstdint>

#include "protocol/sequencer_state.h"

namespace quelb::flash {

inline const char* StepName(std::int8_t step) {
    switch (step) {
    case STEP_START: return "start";
    case STEP_HANDSHAKE: return "handshake";
    case STEP_PRODUCT_ID: return "product_id";
    case STEP_READ_VERSIONS: return "read_versions";
    case STEP_SET_VERSIONS: return "set_versions";
    case STEP_DATA: return "data";
    case STEP_WRITE_ID: return "write_id";
    case STEP_FINISHED: return "finished";
    default: return "unknown";
    }
}

}  // namespace quelb::flash
