/*
 * Keeps waiting writes in a multimap keyed by due time, so the front is always the next to leave.
 * TakeDue moves writes out from the front, including one due exactly at nowUs.
 */
#include "tools/devsim/outbox.h"

#include <utility>

namespace quelb::devsim {

void Outbox::Add(OutgoingWrite write) {
    const std::uint64_t due = write.dueUs;
    writes_.emplace(due, std::move(write));
}

std::optional<std::uint64_t> Outbox::NextDueUs() const {
    if (writes_.empty()) return std::nullopt;
    return writes_.begin()->first;
}

std::vector<OutgoingWrite> Outbox::TakeDue(std::uint64_t nowUs) {
    std::vector<OutgoingWrite> due;
    while (!writes_.empty() && writes_.begin()->first <= nowUs) {
        due.push_back(std::move(writes_.begin()->second));
        writes_.erase(writes_.begin());
    }
    return due;
}

}  // namespace quelb::devsim
