// Why the loader refused an image, in English, for download and station
// alike.
#pragma once

#include <string>

#include "image/image_file.h"

namespace quelb::flash {

// The words that follow the image's path and a colon: "damaged: ...",
// "cannot open it: not a regular file", ...; empty for an image taken.
std::string ImageRefusalWords(const ImageLoadResult& loaded);

}  // namespace quelb::flash
