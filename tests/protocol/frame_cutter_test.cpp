// The pieces the command line's own link hands to the parser, from bytes
// arriving at given times.
#include "protocol/frame_cutter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "serial/port_constants.h"

namespace quelb {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Frame(std::uint8_t fill, std::uint32_t payload = 4) { return BuildFrame(Bytes(payload, fill)); }

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Part(const Bytes& b, std::size_t from, std::size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

struct Arrival {
    std::uint64_t atMs;
    Bytes bytes;
};

struct Piece {
    std::uint64_t atMs;
    Bytes bytes;
    bool operator==(const Piece&) const = default;
};

// Feeds each arrival at its time, and runs the clock a millisecond at a
// time to `untilMs`, taking every piece as it becomes due.
std::vector<Piece> Cut(const std::vector<Arrival>& arrivals, std::uint64_t untilMs) {
    FrameCutter cutter;
    std::vector<Piece> pieces;
    std::size_t next = 0;
    for (std::uint64_t now = 0; now <= untilMs; ++now) {
        for (; next < arrivals.size() && arrivals[next].atMs == now; ++next) {
            std::uint8_t* space = cutter.Space();
            EXPECT_GE(cutter.SpaceBytes(), arrivals[next].bytes.size());
            std::memcpy(space, arrivals[next].bytes.data(), arrivals[next].bytes.size());
            cutter.Added(static_cast<std::uint32_t>(arrivals[next].bytes.size()), now);
        }
        while (const std::uint32_t n = cutter.TakePiece(now)) {
            EXPECT_EQ(cutter.Piece()[n], 0) << "a zero byte behind the piece";
            pieces.push_back({now, Bytes(cutter.Piece(), cutter.Piece() + n)});
        }
    }
    return pieces;
}

TEST(FrameCutter, HandsOnPiecesAsTheFrameAwareReadWould) {
    const Bytes a = Frame(0xA1);
    const Bytes b = Frame(0xB2);
    const Bytes c = Frame(0xC3, 100);
    const Bytes noise = {0x55, 0x01, 0x00};
    const std::uint64_t quiet = kReadIntervalMs;
    const struct {
        const char* name;
        std::vector<Arrival> arrivals;
        std::vector<Piece> pieces;
    } cases[] = {
        {"a frame split across reads, whole at its last byte",
         {{0, Part(a, 0, 2)}, {3, Part(a, 2, 9)}, {7, Part(a, 9, a.size())}},
         {{7, a}}},
        {"two frames and the start of a third in one read",
         {{0, Join({a, b, Part(c, 0, 20)})}, {30, Part(c, 20, c.size())}},
         {{0, a}, {0, b}, {30, c}}},
        {"bytes that begin no frame take what follows until the line is quiet",
         {{0, noise}, {5, a}},
         {{5 + quiet, Join({noise, a})}}},
        {"a frame cut short takes the next one with it until the line is quiet",
         {{0, Part(a, 0, 8)}, {10, b}},
         {{10 + quiet, Join({Part(a, 0, 8), b})}}},
        {"the start of a frame alone goes once the line is quiet",
         {{0, Part(a, 0, 8)}},
         {{quiet, Part(a, 0, 8)}}},
        {"a frame whose end byte is wrong is noise",
         {{0, Join({Part(a, 0, a.size() - 1), Bytes{0x77}})}},
         {{quiet, Join({Part(a, 0, a.size() - 1), Bytes{0x77}})}}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(Cut(t.arrivals, 1000), t.pieces);
    }
}

// Noise that never stops goes in read requests' worth, or after the read's
// total time when it trickles in faster than the read interval.
TEST(FrameCutter, NoiseThatKeepsComingIsCutByCountAndByTotalTime) {
    const Bytes lot(kReadRequestBytes + 5, 0x55);
    const std::vector<Piece> byCount = Cut({{0, lot}}, 100);
    ASSERT_EQ(byCount.size(), 2u);
    EXPECT_EQ(byCount[0], (Piece{0, Part(lot, 0, kReadRequestBytes)}));
    EXPECT_EQ(byCount[1].atMs, kReadIntervalMs);

    std::vector<Arrival> trickle;
    for (std::uint64_t t = 0; t < 2 * kReadTotalOverlappedMs; t += kReadIntervalMs - 10) trickle.push_back({t, {0x55}});
    const std::vector<Piece> byTime = Cut(trickle, 2 * kReadTotalOverlappedMs);
    ASSERT_FALSE(byTime.empty());
    EXPECT_EQ(byTime[0].atMs, kReadTotalOverlappedMs);
}

TEST(FrameCutter, IsDueOnlyWhileBytesWait) {
    FrameCutter cutter;
    EXPECT_FALSE(cutter.DueMs());
    const Bytes a = Frame(0xA1);
    std::memcpy(cutter.Space(), a.data(), 5);
    cutter.Added(5, 100);
    EXPECT_EQ(cutter.DueMs(), 100 + kReadIntervalMs);
    cutter.Clear();
    EXPECT_FALSE(cutter.DueMs());
    EXPECT_EQ(cutter.TakePiece(1000), 0u);
}

}  // namespace
}  // namespace quelb
