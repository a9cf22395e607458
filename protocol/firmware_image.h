// The firmware image as the sequencer sends it: the whole file in a buffer
// of its length plus some slack, and its two version texts. The loader
// (image/) fills it; the owner keeps it while a sequence may read it, and
// the hex preview shares its bytes.
// Thread: the owner's (user-interface) thread.
#pragma once

#include <cstdint>
#include <memory>

#include "protocol/sequencer_state.h"

namespace quelb {

struct CFirmwareImage {
    std::uint32_t m_imageLength = 0;                 // N, the file's length; 0: no image
    std::shared_ptr<std::uint8_t[]> m_imageData;     // N + kImageSlackBytes bytes; null: no image
    std::uint32_t m_imageBufferBytes = 0;            // the size of m_imageData
    std::uint8_t m_hwVersion[kTextFieldBytes + 1] = {};  // header bytes 0..15 and a zero byte
    std::uint8_t m_swVersion[kTextFieldBytes + 1] = {};  // header bytes 16..31 and a zero byte

    bool Present() const { return m_imageData != nullptr && m_imageLength > 0; }
    // The image holds program data between its header and its trailer.
    bool HasProgramData() const { return m_imageData != nullptr && m_imageLength > kImageFrameBytes; }
    std::uint32_t DownloadLength() const { return m_imageLength - kImageFrameBytes; }
    // The big-endian check value in the trailer; 0 without a whole trailer.
    std::uint32_t TrailerCheckValue() const {
        if (!Present() || m_imageLength < kImageTrailerBytes) return 0;
        const std::uint8_t* trailer = m_imageData.get() + m_imageLength - kImageTrailerBytes;
        return (std::uint32_t{trailer[0]} << 8) | trailer[1];
    }
    void Clear() {
        m_imageData.reset();
        m_imageBufferBytes = 0;
        m_imageLength = 0;
    }
};

}  // namespace quelb
