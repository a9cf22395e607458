// What every RecordStore backend must do, as a parameterised suite: a
// backend's test file gives a factory of StoreBackend and instantiates
// RecordStoreContract with it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tools/store/record_store.h"

namespace quelb::store::testing {

// One fresh, empty database of a backend, for one test.
class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    // A new store on the database, opened and migrated (none: `error`).
    virtual std::unique_ptr<RecordStore> Open(StoreError& error) = 0;
    // Runs `sql` on the database outside any store: to lay out an older
    // schema or to fake a newer one. False on a failure.
    virtual bool Execute(const std::string& sql) = 0;
};

struct BackendFactory {
    std::string name;
    std::function<std::unique_ptr<StoreBackend>()> make;
    // Why the backend cannot be had here, as a skip message ("": it can);
    // none: it always can.
    std::function<std::string()> missing = {};
};

class RecordStoreContract : public ::testing::TestWithParam<BackendFactory> {
protected:
    void SetUp() override {
        if (!GetParam().missing) return;
        if (const std::string why = GetParam().missing(); !why.empty()) GTEST_SKIP() << why;
    }
};

}  // namespace quelb::store::testing
