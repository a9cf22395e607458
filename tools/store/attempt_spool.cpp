#include "tools/store/attempt_spool.h"

#include <cerrno>

namespace quelb::store {

AttemptSpool::AttemptSpool(std::string path) : path_(std::move(path)) {}

int AttemptSpool::Append(const SpooledAttempt&) { return ENOSYS; }

StoreResult<std::vector<SpooledAttempt>> AttemptSpool::Entries() const {
    return {std::vector<SpooledAttempt>{}, {}};
}

bool AttemptSpool::Waiting() const { return false; }

StoreResult<DrainCounts> AttemptSpool::Drain(RecordStore&) { return {DrainCounts{}, {}}; }

std::string DefaultSpoolPath(const std::string&) { return {}; }

std::string SpoolLine(const SpooledAttempt&) { return {}; }

std::optional<SpooledAttempt> SpooledAttemptOfLine(const std::string&) { return std::nullopt; }

}  // namespace quelb::store
