// The bootloader's program memory: packets land at their offsets; bytes
// never written read as erased flash (0xFF). Plain value; one thread.
#pragma once

#include <cstdint>
#include <vector>

namespace quelb::devsim {

inline constexpr std::uint32_t kProgramMemoryBytes = 16u * 1024u * 1024u;
inline constexpr std::uint8_t kErasedByte = 0xFF;

class ProgramMemory {
public:
    // False (nothing stored) when the bytes would pass the memory's end.
    bool Store(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count);
    // Bytes 0 to length - 1.
    std::vector<std::uint8_t> Image(std::uint32_t length) const;
    // One past the highest byte written.
    std::uint32_t Extent() const { return static_cast<std::uint32_t>(bytes_.size()); }
    void Erase() { bytes_.clear(); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace quelb::devsim
