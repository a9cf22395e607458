// The hex preview of an image as a text of lines made when they are asked
// for: line i is the preview line (preview_line.h) of the image's bytes
// 16 i to 16 i + 15, and after the last one's line end comes the empty last
// line that every such text has. The text shares the image's bytes, so it
// still shows them after the image itself has been dropped; it holds
// nothing else. Any thread, once made: the bytes must not change.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/line_text.h"

namespace quelb {

// The preview of the first `length` bytes of `bytes`.
plat::CLineText PreviewText(std::shared_ptr<const std::uint8_t[]> bytes, std::uint32_t length);

}  // namespace quelb
