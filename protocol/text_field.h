// The 16-byte text fields of requests and answers: a text's bytes up to its
// zero byte, padded with zero bytes; a 16-byte text fills the field without
// one. A text is never cut inside a double-byte character.
#pragma once

#include <cstdint>

#include "platform/cp936.h"
#include "platform/cstring.h"
#include "protocol/sequencer_state.h"

namespace quelb {

inline void PutTextField(std::uint8_t* field, std::string_view text) {
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    const std::size_t n = plat::cp936::FitPrefix(text, kTextFieldBytes);
    for (std::size_t i = 0; i < kTextFieldBytes; ++i) field[i] = i < n ? static_cast<std::uint8_t>(text[i]) : 0;
}

inline plat::CString GetTextField(const std::uint8_t* field) {
    std::size_t n = 0;
    while (n < kTextFieldBytes && field[n] != 0) ++n;
    const std::string_view bytes(reinterpret_cast<const char*>(field), n);
    return plat::CString(bytes.substr(0, plat::cp936::FitPrefix(bytes, kTextFieldBytes)));
}

}  // namespace quelb
