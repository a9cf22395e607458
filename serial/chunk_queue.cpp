/*
 * Stores a byte stream in malloc'd chunks, so queued bytes are never moved to make room. Append
 * fills the tail's free room before linking another chunk, while Reserve and Commit split that job
 * so a caller can write straight into the tail. Take drains from the head and frees chunks as they
 * empty. The running count moves with the chunk offsets, so Reserve alone leaves it unchanged.
 */
#include "serial/chunk_queue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace quelb {

namespace {

void FreeChunk(QueueChunk* pChunk) noexcept
{
    // The header was built by placement new in a malloc block, so it is destroyed by hand and
    // released with free, not delete.
    pChunk->~QueueChunk();
    std::free(pChunk);
}

}  // namespace

CChunkQueue::~CChunkQueue()
{
    while (m_pHead) {
        QueueChunk* pNext = m_pHead->pNext;
        FreeChunk(m_pHead);
        m_pHead = pNext;
    }
    m_pTail = nullptr;
    m_nCount = 0;
}

QueueChunk* CChunkQueue::NewChunk(std::uint32_t nCapacity) noexcept
{
    // A 32-bit capacity always fits beside the header in a 64-bit size.
    static_assert(sizeof(std::size_t) > sizeof(std::uint32_t));
    void* pBlock = std::malloc(sizeof(QueueChunk) + nCapacity);
    if (!pBlock)
        return nullptr;
    return new (pBlock) QueueChunk{0, 0, nCapacity, nullptr};
}

void CChunkQueue::LinkAtTail(QueueChunk* pChunk) noexcept
{
    if (m_pTail)
        m_pTail->pNext = pChunk;
    else
        m_pHead = pChunk;
    m_pTail = pChunk;
}

std::uint32_t CChunkQueue::Append(const void* pData, std::uint32_t n) noexcept
{
    const auto* pSource = static_cast<const std::uint8_t*>(pData);
    const std::uint32_t nRoom = m_pTail ? m_pTail->nCapacity - m_pTail->nEnd : 0;
    const std::uint32_t k = std::min(nRoom, n);
    // Without a tail the room is 0, so this test also guards the null pointer.
    if (k > 0) {
        std::memcpy(m_pTail->Data() + m_pTail->nEnd, pSource, k);
        m_pTail->nEnd += k;
    }

    std::uint32_t nAdded = k;
    // With 100 bytes free and n = 300, k is 100 and the new chunk takes the other 200; if
    // allocation fails, the result is 100.
    if (n > k) {
        // Sized by the whole request, so a large write lands in one chunk.
        if (QueueChunk* pChunk = NewChunk(std::max(n, m_nChunkSize))) {
            std::memcpy(pChunk->Data(), pSource + k, n - k);
            pChunk->nEnd = n - k;
            LinkAtTail(pChunk);
            nAdded = n;
        }
    }
    m_nCount += nAdded;
    return nAdded;
}

std::uint8_t* CChunkQueue::Reserve(std::uint32_t n) noexcept
{
    if (m_pTail && m_pTail->nCapacity - m_pTail->nEnd > n)
        return m_pTail->Data() + m_pTail->nEnd;

    QueueChunk* pChunk = NewChunk(std::max(n, m_nChunkSize));
    if (!pChunk)
        return nullptr;
    // The chunk is linked while still empty, so Take may meet chunks with nothing unread.
    LinkAtTail(pChunk);
    return pChunk->Data();
}

void CChunkQueue::Commit(std::uint32_t k) noexcept
{
    if (!m_pTail)
        return;
    k = std::min(k, m_pTail->nCapacity - m_pTail->nEnd);
    m_pTail->nEnd += k;
    m_nCount += k;
}

std::uint32_t CChunkQueue::Take(void* pDest, std::uint32_t n) noexcept
{
    auto* pTarget = static_cast<std::uint8_t*>(pDest);
    std::uint32_t nTaken = 0;
    while (nTaken < n && m_pHead) {
        QueueChunk* pHead = m_pHead;
        const std::uint32_t nUnread = pHead->Unread();
        const std::uint32_t k = std::min(n - nTaken, nUnread);
        if (pTarget && k > 0)
            std::memcpy(pTarget + nTaken, pHead->Data() + pHead->nRead, k);
        nTaken += k;
        m_nCount -= k;

        if (k < nUnread) {
            pHead->nRead += k;
            break;
        }
        // Only the last chunk may be kept, up to 131040 bytes at the default size; the 64-bit
        // product cannot overflow.
        const bool bKeep = !pHead->pNext
            && static_cast<std::uint64_t>(pHead->nCapacity) <= 4ull * m_nChunkSize;
        if (bKeep) {
            // The emptied tail stays for the next bytes; the queue is empty.
            pHead->nRead = 0;
            pHead->nEnd = 0;
            break;
        }
        m_pHead = pHead->pNext;
        if (!m_pHead)
            m_pTail = nullptr;
        FreeChunk(pHead);
    }
    return nTaken;
}

std::uint32_t CChunkQueue::GetCount() const
{
    std::lock_guard<std::mutex> hold(m_cs);
    return m_nCount;
}

}  // namespace quelb
