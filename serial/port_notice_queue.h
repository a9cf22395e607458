// CPortNoticeQueue: a port owner made of a locked queue of notices. Every
// post wakes the owner once (through the function it gave), and every
// delivery hands on one notice, so an owner whose handler runs a nested
// loop (a message box) still hears the notices that come meanwhile.
//
// Threads: any thread posts and sends; the owner's thread alone delivers
// and closes. `wake` runs on the posting thread and must not block.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

#include "serial/port_owner.h"

namespace quelb {

class CPortNoticeQueue final : public IPortOwner {
public:
    explicit CPortNoticeQueue(std::function<void()> wake) : wake_(std::move(wake)) {}
    ~CPortNoticeQueue() { Close(); }
    CPortNoticeQueue(const CPortNoticeQueue&) = delete;
    CPortNoticeQueue& operator=(const CPortNoticeQueue&) = delete;

    void PostPortNotice(const PortNotice& notice) override;
    void SendPortNotice(const PortNotice& notice) override;

    // Takes the oldest notice and runs `handle` on it, outside the lock;
    // false when none waits. Owner's thread.
    bool DeliverOne(const std::function<void(const PortNotice&)>& handle);
    // Drops what waits and takes nothing more; senders waiting are let go.
    void Close();

private:
    struct Entry {
        PortNotice notice;
        std::uint64_t ticket;  // a sender's, or 0 for a post
    };

    std::function<void()> wake_;
    std::mutex lock_;
    std::condition_variable delivered_;
    std::deque<Entry> waiting_;
    std::uint64_t nextTicket_ = 1;
    std::set<std::uint64_t> handled_;  // senders' tickets delivered, not yet seen by their senders
    bool closed_ = false;
};

}  // namespace quelb
