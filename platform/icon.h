// An icon as a picture of straight-alpha pixels. Icons are shared,
// read-only resources: once loaded they live for the whole process and are
// never released, so any thread may read them.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

struct IconImage {
    int id = 0;
    int width = 0;
    int height = 0;
    // Row-major, width * height entries, each 0xAARRGGBB with straight
    // (not premultiplied) alpha.
    std::vector<std::uint32_t> pixels;
};

using HICON = const IconImage*;

}  // namespace plat
