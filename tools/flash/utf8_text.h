// The command line shows and writes UTF-8; the engine's and the image's texts
// are code page 936 until then. One way to turn them, for each form they
// come in. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp936.h"
#include "platform/cstring.h"

namespace quelb::flash {

inline std::string Utf8(std::string_view cp936) { return plat::cp936::ToUtf8(cp936); }
inline std::string Utf8(const char* cp936) { return Utf8(std::string_view(cp936)); }
inline std::string Utf8(const plat::CString& cp936) { return Utf8(cp936.view()); }
// A zero-terminated field, such as an image's version.
inline std::string Utf8(const std::uint8_t* cp936) { return Utf8(reinterpret_cast<const char*>(cp936)); }

}  // namespace quelb::flash
