// CChunkQueue: a first-in, first-out byte queue kept in a singly linked list
// of heap chunks, with its own lock. Bytes are added at the tail chunk and
// removed at the head chunk.
//
// Threads. The queue does not lock for its callers, except in GetCount.
// When a queue is shared between threads, every caller holds its lock
// (Lock/Unlock or a Guard) across Append, across Reserve and the Commit that
// follows it, across Take, and while it uses Head, Tail or SetChunkSize.
// GetCount takes the lock by itself, so it must not be called while the
// same thread holds it (the lock is not recursive). A queue that only one
// thread touches may be used without the lock. Construction and destruction
// happen while no other thread uses the queue.
//
// Allocation failure. No operation throws. A chunk that cannot be allocated
// leaves the queue as it was apart from what fitted without it: Append
// stores only the bytes that fit in the tail's free room and returns how
// many it stored; Reserve returns null and changes nothing.
#pragma once

#include <cstdint>
#include <mutex>

namespace quelb {

// One heap block: this header, followed directly by nCapacity data bytes.
// The unread bytes are Data()[nRead] up to Data()[nEnd].
struct QueueChunk {
    std::uint32_t nRead;
    std::uint32_t nEnd;
    std::uint32_t nCapacity;
    QueueChunk* pNext;  // towards the tail; null for the tail

    std::uint8_t* Data() noexcept { return reinterpret_cast<std::uint8_t*>(this + 1); }
    const std::uint8_t* Data() const noexcept { return reinterpret_cast<const std::uint8_t*>(this + 1); }
    std::uint32_t Unread() const noexcept { return nEnd - nRead; }
};

class CChunkQueue {
public:
    static constexpr std::uint32_t DEFAULT_CHUNK_SIZE = 32760;

    // Holds the queue's lock for its own lifetime.
    class Guard {
    public:
        explicit Guard(CChunkQueue& queue) : m_queue(queue) { m_queue.Lock(); }
        ~Guard() { m_queue.Unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CChunkQueue& m_queue;
    };

    CChunkQueue() = default;
    virtual ~CChunkQueue();
    CChunkQueue(const CChunkQueue&) = delete;
    CChunkQueue& operator=(const CChunkQueue&) = delete;

    void Lock() { m_cs.lock(); }
    void Unlock() { m_cs.unlock(); }

    // Adds n bytes at the tail. The result is n, or fewer when the chunk for
    // the rest could not be allocated (those bytes are then not queued).
    std::uint32_t Append(const void* pData, std::uint32_t n) noexcept;

    // Place for at least n bytes at the tail, to be filled by the caller and
    // then committed under the same hold of the lock. Null when a new chunk
    // was needed and could not be allocated.
    std::uint8_t* Reserve(std::uint32_t n) noexcept;

    // k bytes have been stored at the place Reserve gave. A k beyond the
    // tail's free room is cut to that room; with no tail nothing happens.
    void Commit(std::uint32_t k) noexcept;

    // Removes up to n bytes from the head, copying them to pDest, or
    // discarding them when pDest is null. The result is the number removed.
    std::uint32_t Take(void* pDest, std::uint32_t n) noexcept;

    // Unread bytes in the whole queue; takes the lock itself.
    std::uint32_t GetCount() const;

    // Capacity of chunks allocated from now on, unless a request is larger;
    // four times it is the largest emptied tail chunk kept for reuse.
    void SetChunkSize(std::uint32_t nBytes) noexcept { m_nChunkSize = nBytes; }
    std::uint32_t ChunkSize() const noexcept { return m_nChunkSize; }

    // The oldest and newest chunk (null when there is none), for readers
    // that send straight from the head chunk, and for tests and diagnostics.
    const QueueChunk* Head() const noexcept { return m_pHead; }
    const QueueChunk* Tail() const noexcept { return m_pTail; }

private:
    QueueChunk* NewChunk(std::uint32_t nCapacity) noexcept;
    void LinkAtTail(QueueChunk* pChunk) noexcept;

    QueueChunk* m_pHead = nullptr;
    QueueChunk* m_pTail = nullptr;
    std::uint32_t m_nCount = 0;  // sum of Unread() over the chunks
    std::uint32_t m_nChunkSize = DEFAULT_CHUNK_SIZE;
    mutable std::mutex m_cs;
};

}  // namespace quelb
