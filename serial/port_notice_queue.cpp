#include "serial/port_notice_queue.h"

namespace quelb {

void CPortNoticeQueue::PostPortNotice(const PortNotice& notice) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_) return;
        waiting_.push_back({notice, 0});
    }
    wake_();
}

void CPortNoticeQueue::SendPortNotice(const PortNotice& notice) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_) return;
        ticket = nextTicket_++;
        waiting_.push_back({notice, ticket});
    }
    wake_();
    std::unique_lock<std::mutex> hold(lock_);
    delivered_.wait(hold, [&] { return closed_ || handled_.count(ticket) != 0; });
    handled_.erase(ticket);
}

bool CPortNoticeQueue::DeliverOne(const std::function<void(const PortNotice&)>& handle) {
    Entry entry;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (waiting_.empty()) return false;
        entry = waiting_.front();
        waiting_.pop_front();
    }
    handle(entry.notice);
    if (entry.ticket != 0) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            handled_.insert(entry.ticket);
        }
        delivered_.notify_all();
    }
    return true;
}

void CPortNoticeQueue::Close() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        waiting_.clear();
    }
    delivered_.notify_all();
}

}  // namespace quelb
