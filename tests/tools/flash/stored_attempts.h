// The attempts a test's database holds, read back through the store.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/store/record_store.h"

namespace quelb::flash {

// Every attempt of the database at `url` (sqlite:PATH or postgresql://…),
// oldest first; none, with a failure, when it cannot be read.
inline std::vector<store::StoredAttempt> AttemptsAt(const std::string& url) {
    store::StoreError error;
    const std::unique_ptr<store::RecordStore> db = store::OpenStore(url, error);
    EXPECT_TRUE(db) << error.message;
    if (!db) return {};
    store::StoreResult<std::vector<store::StoredAttempt>> all = db->Attempts({});
    EXPECT_TRUE(all.Ok()) << all.error.message;
    return all.value.value_or(std::vector<store::StoredAttempt>{});
}

}  // namespace quelb::flash
