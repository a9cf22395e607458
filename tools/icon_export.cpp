// Writes one of the system's icons as a PNG file:
//   quelb-icon-export ID SIZE FILE.png
// The PNG is written here directly: RGBA, 8 bits per channel, the image data
// in uncompressed deflate blocks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/icons.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The CRC-32 of PNG chunks, one table lookup per byte; the table is built on the first call.
// Because the value is inverted on entry and on return, an earlier result passed as `crc`
// continues that sum over the next piece of data.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Taking both remainders at each byte keeps the sums below 2^16, so they pack into one word. A
// single byte 5 gives a = 6 and b = 6, hence 0x00060006; empty data gives 1.
std::uint32_t Adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void PutBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(Bytes& out, const char type[5], const Bytes& body) {
    PutBe32(out, static_cast<std::uint32_t>(body.size()));
    // The length counts the body alone, but the CRC covers type and body, so the sum starts after
    // the length field.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBe32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks.
Bytes Zlib(const Bytes& raw) {
    // The zlib header: deflate with a 32 KB window and no preset dictionary. Read as one number it
    // must divide by 31, and 0x7801 = 31 * 991 does.
    Bytes out{0x78, 0x01};
    std::size_t pos = 0;
    // The body runs at least once, so empty input still gets the final block that a deflate stream
    // needs.
    do {
        // A stored block has a 16-bit length: 70000 bytes become one block of 65535 and a final
        // one of 4465.
        const std::size_t n = raw.size() - pos < 0xFFFF ? raw.size() - pos : 0xFFFF;
        // Bit 0 marks the last block and the two type bits above it are 0 for "stored". The length
        // follows low byte first, then its complement.
        out.push_back(pos + n == raw.size() ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                   raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Unlike the block lengths, the checksum is high byte first, and it covers the raw data rather
    // than the blocks.
    PutBe32(out, Adler32(raw));
    return out;
}

Bytes EncodePng(const plat::IconImage& icon) {
    Bytes raw;
    for (int y = 0; y < icon.height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < icon.width; ++x) {
            // A pixel holds alpha in its top byte, then red, green and blue, while PNG wants alpha
            // last: 0x80112233 is written as 11 22 33 80.
            const std::uint32_t p = icon.pixels[static_cast<std::size_t>(y * icon.width + x)];
            raw.push_back(static_cast<std::uint8_t>(p >> 16));
            raw.push_back(static_cast<std::uint8_t>(p >> 8));
            raw.push_back(static_cast<std::uint8_t>(p));
            raw.push_back(static_cast<std::uint8_t>(p >> 24));
        }
    }
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBe32(header, static_cast<std::uint32_t>(icon.width));
    PutBe32(header, static_cast<std::uint32_t>(icon.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", Zlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ID SIZE FILE.png\n", argv[0]);
        return 2;
    }
    // atoi turns text that is no number into 0, which the lookup below then accepts or refuses
    // like any other value.
    const int id = std::atoi(argv[1]);
    const int size = std::atoi(argv[2]);
    const plat::IconImage* icon = res::FindIcon(id, size);
    if (!icon) {
        std::fprintf(stderr, "no icon %d at size %d (ids 128, 130, 131; sizes 16, 32, 48)\n", id, size);
        return 1;
    }
    const Bytes png = EncodePng(*icon);
    std::FILE* file = std::fopen(argv[3], "wb");
    if (!file) {
        std::perror(argv[3]);
        return 1;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose writes out what is still buffered, so it can fail after a full fwrite. It stands
    // first in the condition so that the file is closed after a short write too.
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
