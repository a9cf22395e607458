/*
 * Holds bytes only up to the highest one stored; Image fills the rest with erased bytes, so the
 * short vector reads like the full memory.
 */
#include "tools/devsim/program_memory.h"

#include <algorithm>

namespace quelb::devsim {

bool ProgramMemory::Store(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
    // Summed in 64 bits, so a large offset cannot wrap past the check.
    const std::uint64_t end = std::uint64_t{offset} + count;
    if (end > kProgramMemoryBytes) return false;
    // A gap before offset is filled as erased.
    if (end > bytes_.size()) bytes_.resize(end, kErasedByte);
    std::copy(bytes, bytes + count, bytes_.begin() + offset);
    return true;
}

std::vector<std::uint8_t> ProgramMemory::Image(std::uint32_t length) const {
    std::vector<std::uint8_t> image(std::min<std::uint64_t>(length, kProgramMemoryBytes), kErasedByte);
    const std::size_t known = std::min(image.size(), bytes_.size());
    std::copy(bytes_.begin(), bytes_.begin() + known, image.begin());
    return image;
}

}  // namespace quelb::devsim
