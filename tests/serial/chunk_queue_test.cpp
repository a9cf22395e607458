/*
 * Exercises a byte queue built as a linked list of chunks, which is filled at the tail by Append,
 * or by Reserve and Commit, and drained at the head by Take. Most tests compare three things after
 * each step: the list of chunk capacities, the queue's own count and the bytes that come out.
 * Together they fix when a chunk is allocated, how large it is, when it is freed and when it is
 * kept for reuse. The queue does not guard these calls by itself in the tests' use of it: the last
 * test runs two threads and holds a Guard around each step.
 */
#include "serial/chunk_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace quelb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives test bytes that depend on their position, taken from bits 13 to 20 of a product. The
// sequence is far longer than any test here before it repeats, so lost, doubled or swapped pieces
// show up in a comparison. The seed moves the starting point: byte i with seed 4 equals byte i + 1
// with seed 3.
Bytes Pattern(std::size_t n, std::uint32_t seed = 1)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(((i + seed) * 2654435761u) >> 13);
    return b;
}

// The capacities from head to tail show at once how many chunks there are and how each was sized.
std::vector<std::uint32_t> Capacities(const CChunkQueue& q)
{
    std::vector<std::uint32_t> caps;
    for (const QueueChunk* c = q.Head(); c; c = c->pNext)
        caps.push_back(c->nCapacity);
    return caps;
}

// The count must always be the sum of the chunks' unread bytes.
std::uint32_t UnreadInChunks(const CChunkQueue& q)
{
    // Summed from the chunks themselves, so that it can disagree with GetCount if a path forgets
    // to update the count.
    std::uint32_t sum = 0;
    for (const QueueChunk* c = q.Head(); c; c = c->pNext)
        sum += c->Unread();
    return sum;
}

Bytes TakeAll(CChunkQueue& q, std::uint32_t piece)
{
    Bytes out;
    Bytes buf(piece);
    // Take returns fewer bytes than asked for at the end and 0 once the queue is empty, which ends
    // the loop.
    while (std::uint32_t got = q.Take(buf.data(), piece))
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    return out;
}

using Caps = std::vector<std::uint32_t>;

TEST(ChunkQueue, TakeOnEmptyQueueReturnsZero)
{
    CChunkQueue q;
    std::uint8_t buf[8];
    EXPECT_EQ(q.Take(buf, sizeof buf), 0u);
    EXPECT_EQ(q.Take(nullptr, 8), 0u);
    // Appending nothing must not allocate a chunk, which the null head and tail below confirm.
    EXPECT_EQ(q.Append(buf, 0), 0u);
    EXPECT_EQ(q.Head(), nullptr);
    EXPECT_EQ(q.Tail(), nullptr);

    // An emptied chunk kept for reuse makes an empty queue that still has a
    // head; Take must still end.
    q.Append(buf, 4);
    ASSERT_EQ(q.Take(buf, 4), 4u);
    ASSERT_NE(q.Head(), nullptr);
    EXPECT_EQ(q.Take(buf, sizeof buf), 0u);
    EXPECT_EQ(q.GetCount(), 0u);
}

TEST(ChunkQueue, NullDestinationDiscardsInOrder)
{
    CChunkQueue q;
    const Bytes data = Pattern(50);
    q.Append(data.data(), 50);

    // With a null destination the bytes are dropped but still counted as taken: 50 - 20 leaves 30,
    // and the next Take starts at byte 20.
    EXPECT_EQ(q.Take(nullptr, 20), 20u);
    EXPECT_EQ(q.GetCount(), 30u);
    Bytes rest(30);
    EXPECT_EQ(q.Take(rest.data(), 100), 30u);
    EXPECT_EQ(rest, Bytes(data.begin() + 20, data.end()));
}

// Each case first appends some bytes and then some more, and states the chunk list and the tail's
// fill that must result.
struct AppendCase {
    const char* name;
    std::uint32_t chunkSize;
    std::uint32_t before;  // appended first
    std::uint32_t n;       // then appended
    Caps caps;
    std::uint32_t tailEnd;
};

// Append fills the free room of the tail first. What is left goes into one new chunk, whose
// capacity is the larger of the chunk size and the whole request, not of the rest. With 100 free
// and 40000 to append, 100 go into the old tail and 39900 into a chunk of 40000.
TEST(ChunkQueue, AppendSizesNewChunksByWholeRequest)
{
    const AppendCase cases[] = {
        {"empty queue, small append", 32760, 0, 100, {32760}, 100},
        {"100 free, large append", 32760, 32660, 40000, {32760, 40000}, 39900},
        {"exactly fills the tail", 32760, 32660, 100, {32760}, 32760},
        {"one past the tail", 32760, 32660, 101, {32760, 32760}, 1},
        {"request above chunk size on empty queue", 1000, 0, 5000, {5000}, 5000},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        CChunkQueue q;
        q.SetChunkSize(c.chunkSize);
        const Bytes data = Pattern(c.before + c.n);
        ASSERT_EQ(q.Append(data.data(), c.before), c.before);
        ASSERT_EQ(q.Append(data.data() + c.before, c.n), c.n);

        EXPECT_EQ(Capacities(q), c.caps);
        // With 101 bytes for 100 free, one byte spills over and the new tail ends at 1.
        EXPECT_EQ(q.Tail()->nEnd, c.tailEnd);
        EXPECT_EQ(q.GetCount(), c.before + c.n);
        EXPECT_EQ(UnreadInChunks(q), q.GetCount());
        EXPECT_EQ(TakeAll(q, 4096), data);
    }
}

TEST(ChunkQueue, OnlyLaterChunksFollowANewChunkSize)
{
    CChunkQueue q;
    q.SetChunkSize(100);
    const Bytes data = Pattern(250);
    // 150 is above the chunk size of 100, so the chunk is made exactly that large and is full. The
    // next append therefore needs a new chunk, which takes the size of 300 set in between.
    q.Append(data.data(), 150);  // one chunk of 150
    q.SetChunkSize(300);
    q.Append(data.data() + 150, 100);
    EXPECT_EQ(Capacities(q), (Caps{150, 300}));
    EXPECT_EQ(TakeAll(q, 64), data);
}

TEST(ChunkQueue, SmallPiecesFillWholeChunks)
{
    CChunkQueue q;
    q.SetChunkSize(10240);
    const Bytes data = Pattern(25000, 7);
    // The pieces do not divide the chunk size, so some are split over two chunks. 25000 bytes then
    // fill two chunks of 10240 and put 4520 into a third, with no room wasted.
    for (std::uint32_t at = 0; at < data.size();) {
        const std::uint32_t piece = std::min<std::uint32_t>(1023, static_cast<std::uint32_t>(data.size()) - at);
        q.Append(data.data() + at, piece);
        at += piece;
    }
    EXPECT_EQ(Capacities(q), (Caps{10240, 10240, 10240}));
    EXPECT_EQ(q.GetCount(), 25000u);

    EXPECT_EQ(TakeAll(q, 777), data);
    // The used-up chunks are gone; the last one stays for reuse.
    EXPECT_EQ(Capacities(q), (Caps{10240}));
    EXPECT_EQ(q.Head(), q.Tail());
}

struct ReserveCase {
    const char* name;
    std::uint32_t filled;  // bytes in a 32760 tail before the reserve
    std::uint32_t n;
    bool usesTail;
    Caps caps;
};

// Reserve hands out one unbroken block, so unlike Append it cannot split a request. It stays in
// the tail when more than n bytes are free there: with 100 free, a request for 100 gets a new
// chunk, and with 101 free it does not.
TEST(ChunkQueue, ReserveUsesTailOnlyWithMoreThanNFree)
{
    const ReserveCase cases[] = {
        {"exactly n free", 32660, 100, false, {32760, 32760}},
        {"n + 1 free", 32659, 100, true, {32760}},
        {"large request", 10, 50000, false, {32760, 50000}},
    };
    for (const ReserveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CChunkQueue q;
        const Bytes head = Pattern(c.filled, 3);
        const Bytes more = Pattern(c.n, 4);
        q.Append(head.data(), c.filled);
        // Kept to see whether Reserve moved on to another chunk.
        const QueueChunk* oldTail = q.Tail();

        std::uint8_t* place = q.Reserve(c.n);
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(q.Tail() == oldTail, c.usesTail);
        std::copy(more.begin(), more.end(), place);
        // The bytes count as queued from here on. Reserve alone only provides the room.
        q.Commit(c.n);

        EXPECT_EQ(Capacities(q), c.caps);
        EXPECT_EQ(q.GetCount(), c.filled + c.n);
        EXPECT_EQ(UnreadInChunks(q), q.GetCount());
        // The room skipped in the old tail is never read.
        Bytes expected = head;
        expected.insert(expected.end(), more.begin(), more.end());
        EXPECT_EQ(TakeAll(q, 1000), expected);
    }
}

// Commit may be given fewer bytes than were reserved. The next append must follow straight after
// the committed ones, not after the reserved 10.
TEST(ChunkQueue, ReserveOnEmptyQueueAndPartialCommit)
{
    CChunkQueue q;
    std::uint8_t* place = q.Reserve(10);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(Capacities(q), (Caps{32760}));
    place[0] = 0xAB;
    place[1] = 0xCD;
    q.Commit(2);  // fewer than reserved, as a short device read gives

    const std::uint8_t more[] = {0xEF};
    q.Append(more, 1);
    std::uint8_t out[4] = {};
    ASSERT_EQ(q.Take(out, sizeof out), 3u);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);
    EXPECT_EQ(out[2], 0xEF);
}

struct ReuseCase {
    std::uint32_t n;  // appended to an empty queue, then all taken
    bool kept;
};

// The last chunk is kept when it runs empty, to spare an allocation for the next bytes, unless it
// is too large to hold on to. The limit is 4 * 32760 = 131040, which is itself still kept.
TEST(ChunkQueue, EmptiedLastChunkIsKeptUpToFourTimesChunkSize)
{
    const ReuseCase cases[] = {
        {100, true},
        {32760, true},
        {131040, true},
        {131041, false},
        {200000, false},
    };
    for (const ReuseCase& c : cases) {
        SCOPED_TRACE(c.n);
        CChunkQueue q;
        const Bytes data = Pattern(c.n);
        q.Append(data.data(), c.n);
        Bytes out(c.n);
        // Asking for 5 more than there are makes Take run past the last byte, into the code that
        // deals with the emptied chunk.
        ASSERT_EQ(q.Take(out.data(), c.n + 5), c.n);
        EXPECT_EQ(out, data);
        EXPECT_EQ(q.GetCount(), 0u);

        if (c.kept) {
            const QueueChunk* chunk = q.Head();
            ASSERT_NE(chunk, nullptr);
            EXPECT_EQ(chunk, q.Tail());
            // Both positions must go back to 0, or a kept chunk would lose the room already used.
            EXPECT_EQ(chunk->nRead, 0u);
            EXPECT_EQ(chunk->nEnd, 0u);
            // Later bytes go into the same block.
            q.Append(data.data(), 10);
            EXPECT_EQ(q.Head(), chunk);
            EXPECT_EQ(q.Head()->nEnd, 10u);
        } else {
            EXPECT_EQ(q.Head(), nullptr);
            EXPECT_EQ(q.Tail(), nullptr);
        }
    }
}

TEST(ChunkQueue, TakeAcrossBoundaryFreesFirstChunk)
{
    CChunkQueue q;
    q.SetChunkSize(100);
    const Bytes data = Pattern(150);
    q.Append(data.data(), 100);
    q.Append(data.data() + 100, 50);
    ASSERT_EQ(Capacities(q), (Caps{100, 100}));
    const QueueChunk* second = q.Tail();

    Bytes out(120);
    // 100 bytes come from the first chunk, which is then freed, and 20 from the second. That one
    // becomes the head with 50 - 20 = 30 bytes unread.
    ASSERT_EQ(q.Take(out.data(), 120), 120u);
    EXPECT_EQ(out, Bytes(data.begin(), data.begin() + 120));
    EXPECT_EQ(q.Head(), second);
    EXPECT_EQ(q.Head()->nRead, 20u);
    EXPECT_EQ(q.Head()->nEnd, 50u);
    EXPECT_EQ(q.GetCount(), 30u);
    EXPECT_EQ(UnreadInChunks(q), 30u);
}

// A reserve followed by a commit of 0 leaves a chunk with nothing in it. Take must get past it,
// return the right count and treat it like an emptied one: kept if it is the last and within the
// reuse limit, freed otherwise.
TEST(ChunkQueue, EmptyCommittedChunkIsReusedOrFreedByTake)
{
    {
        CChunkQueue q;
        ASSERT_NE(q.Reserve(10), nullptr);
        q.Commit(0);
        EXPECT_EQ(Capacities(q), (Caps{32760}));
        EXPECT_EQ(q.Take(nullptr, 10), 0u);
        EXPECT_EQ(Capacities(q), (Caps{32760}));
    }
    {
        CChunkQueue q;
        // 200000 is above the reuse limit of 131040, so the Take below frees the chunk and leaves
        // no list at all.
        ASSERT_NE(q.Reserve(200000), nullptr);
        q.Commit(0);
        EXPECT_EQ(q.Take(nullptr, 10), 0u);
        EXPECT_EQ(q.Head(), nullptr);
        EXPECT_EQ(q.Tail(), nullptr);
    }
    {
        // An empty chunk left between two others is freed on the way through.
        CChunkQueue q;
        const Bytes data = Pattern(40010);
        q.Append(data.data(), 10);
        // The tail has 32750 bytes free, too few for 32760, so a second chunk is made. It stays
        // empty and is in turn too small for the 40000 that follow.
        ASSERT_NE(q.Reserve(32760), nullptr);
        q.Commit(0);
        std::uint8_t* place = q.Reserve(40000);
        ASSERT_NE(place, nullptr);
        std::copy(data.begin() + 10, data.end(), place);
        q.Commit(40000);
        ASSERT_EQ(Capacities(q), (Caps{32760, 32760, 40000}));

        Bytes out(20);
        // 10 bytes come from the first chunk and 10 from the third, with the empty one in between.
        ASSERT_EQ(q.Take(out.data(), 20), 20u);
        EXPECT_EQ(out, Bytes(data.begin(), data.begin() + 20));
        EXPECT_EQ(Capacities(q), (Caps{40000}));
    }
}

TEST(ChunkQueue, DestroyFreesAChunkAboveTheReuseLimit)
{
    // LeakSanitizer reports the block if the destructor misses it.
    CChunkQueue q;
    const Bytes data = Pattern(200000);
    q.Append(data.data(), 200000);
    // Takes a little and leaves 199900 bytes unread, so the chunk is still in the list when the
    // queue is destroyed.
    q.Take(nullptr, 100);
    EXPECT_EQ(Capacities(q), (Caps{200000}));
}

TEST(ChunkQueue, BytesCrossThreadsCompleteAndInOrder)
{
    CChunkQueue q;
    q.SetChunkSize(64);  // small chunks: many allocations, frees and reuses
    const Bytes data = Pattern(300000, 11);
    std::atomic<bool> done{false};

    std::thread producer([&] {
        std::uint32_t at = 0;
        std::uint32_t step = 0;
        while (at < data.size()) {
            // Sizes run from 1 to 300 and start 1, 38, 75. Many are above the chunk size of 64 and
            // get a chunk of their own length.
            const std::uint32_t piece = std::min<std::uint32_t>(1 + (step * 37) % 300,
                                                                static_cast<std::uint32_t>(data.size()) - at);
            // The guard has to span Reserve, the copy and Commit. If the consumer got in between,
            // its Take could free or reset the chunk being written to.
            CChunkQueue::Guard hold(q);
            if (step++ % 2) {
                q.Append(data.data() + at, piece);
            } else {
                std::uint8_t* place = q.Reserve(piece);
                std::copy(data.begin() + at, data.begin() + at + piece, place);
                q.Commit(piece);
            }
            at += piece;
        }
        // Set after the last bytes are queued, so a consumer that sees it knows that no more will
        // come.
        done = true;
    });

    Bytes received;
    received.reserve(data.size());
    // 97 does not match the producer's sizes, so reads start and end in the middle of pieces and
    // chunks.
    std::uint8_t buf[97];
    while (received.size() < data.size()) {
        std::uint32_t got;
        {
            CChunkQueue::Guard hold(q);
            got = q.Take(buf, sizeof buf);
        }
        received.insert(received.end(), buf, buf + got);
        // The count is looked at again because the producer may have queued its last piece between
        // the empty Take and the look at done. Leaving the loop here turns lost bytes into a
        // failed comparison instead of an endless wait.
        if (got == 0 && done && q.GetCount() == 0)
            break;
    }
    producer.join();
    EXPECT_EQ(received, data);
    EXPECT_EQ(q.GetCount(), 0u);
}

}  // namespace
}  // namespace quelb
