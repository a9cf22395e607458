// The simulated bootloader as a pure model, no I/O: fed the bytes that
// arrive (split anyhow), it finds the request frames and gives the answer
// frames a correct bootloader gives, stores program data, and takes the
// reset request as the end of a download.
//
// Requests and answers (payloads):
//   00 FD                       -> 80 FD
//   00 FB id16                  -> 80 FB AA id16 deviceId16, or in the 0x55
//                                  mode 80 FB 55 id16 deviceId16 while id16
//                                  is not the device ID; refused: 88 FB id16
//   00 FC                       -> 80 FC hw16 sw16 size32
//   40 FC hw16 sw16 length32    -> C0 FC (takes effect at the reset)
//   40 FA offset32 length16 ... -> C0 FA offset32; refused: C8 FA offset32
//   40 FB id16                  -> C0 FB (the device ID becomes id16);
//                                  refused: C8 FB
//   00 FF                       -> no answer; the reset
// Anything else, and a known request too short for its fields, gets no
// answer. A data packet that would pass the program memory is refused.
//
// Used by one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/devsim/bootloader_config.h"
#include "tools/devsim/counters.h"
#include "tools/devsim/frame_splitter.h"
#include "tools/devsim/program_memory.h"

namespace quelb::devsim {

// Packet indexes count in the tool's packet size.
inline constexpr std::uint32_t kPacketBytes = 1024;

// A download as the reset found it.
struct ResetReport {
    std::vector<std::uint8_t> image;  // bytes 0 to the download length - 1
    std::uint32_t crc16 = 0;          // Crc16 of the image
    // Since the previous reset (or the start).
    std::uint64_t packets = 0;
    std::uint64_t retries = 0;
    // The versions it reports from this reset on.
    TextField hardwareVersion{};
    TextField softwareVersion{};
};

// One piece of the received bytes and what the bootloader made of it.
struct Exchange {
    FrameKind kind = FrameKind::Unknown;
    std::vector<std::uint8_t> request;       // the frame, or the bytes given up
    std::optional<std::uint32_t> packet;     // index of a data request
    bool retry = false;                      // identical to the request before it
    std::vector<std::uint8_t> answer;        // the answer frame; empty: none
    std::optional<ResetReport> reset;        // set by the reset request
};

class Bootloader {
public:
    explicit Bootloader(BootloaderConfig config);

    // Bytes that arrived at `nowMs` (any clock in ms), and what they completed.
    std::vector<Exchange> Feed(const std::uint8_t* data, std::size_t count, std::uint64_t nowMs) {
        return Feed(data, count, nowMs, nowMs);
    }
    // Bytes that came one after another from `firstMs` to `lastMs`.
    std::vector<Exchange> Feed(const std::uint8_t* data, std::size_t count, std::uint64_t firstMs,
                               std::uint64_t lastMs);
    // How many of the `count` bytes that come next complete a piece of the
    // line (FrameSplitter::PieceEnd); 0: they do not.
    std::size_t PieceEnd(const std::uint8_t* next, std::size_t count) const { return splitter_.PieceEnd(next, count); }

    // The received-side counts since construction.
    const Counters& Totals() const { return totals_; }
    // What it reports now (versions and size change at a reset).
    const BootloaderConfig& Config() const { return config_; }
    const ProgramMemory& Memory() const { return memory_; }

private:
    struct PendingVersions {
        TextField hardware{};
        TextField software{};
        std::uint32_t length = 0;
    };

    Exchange Handle(Piece piece);
    void CountRequest(Exchange& exchange);
    std::vector<std::uint8_t> Answer(Exchange& exchange);
    std::vector<std::uint8_t> AnswerProductId(const std::uint8_t* payload, std::size_t length) const;
    std::vector<std::uint8_t> AnswerVersions(std::uint8_t command) const;
    std::vector<std::uint8_t> AnswerSetVersions(const std::uint8_t* payload, std::size_t length);
    std::vector<std::uint8_t> AnswerData(const std::uint8_t* payload, std::size_t length);
    std::vector<std::uint8_t> AnswerIdWrite(const std::uint8_t* payload, std::size_t length);
    ResetReport Reset();

    BootloaderConfig config_;
    FrameSplitter splitter_;
    ProgramMemory memory_;
    std::optional<PendingVersions> pending_;
    std::vector<std::uint8_t> lastRequest_;
    Counters totals_;
    std::uint64_t sessionPackets_ = 0;
    std::uint64_t sessionRetries_ = 0;
};

// The packet index of a data request frame, or none.
std::optional<std::uint32_t> DataPacketIndex(const std::vector<std::uint8_t>& frame);

}  // namespace quelb::devsim
