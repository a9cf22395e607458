// The record store in one SQLite file: for one station, or several
// programs on one computer (WAL mode; each operation one transaction, the
// writing ones BEGIN IMMEDIATE so that two stations on the file take turns,
// each waiting up to kSqliteBusyTimeoutMs for the other).
// Threads: as RecordStore: one thread at a time per store.
#pragma once

#include <memory>
#include <string>

#include "tools/store/record_store.h"

namespace quelb::store {

// How long an operation waits for another connection's transaction before
// it gives up as unavailable.
inline constexpr int kSqliteBusyTimeoutMs = 5000;

// The database at `path`, made when missing, opened (never through a
// symbolic link, and only a regular file) and migrated. None, with `error`
// set, when it cannot be.
std::unique_ptr<RecordStore> OpenSqliteStore(const std::string& path, StoreError& error);

// The same without the migration: for tests that lay out an older schema
// by hand.
std::unique_ptr<RecordStore> OpenSqliteStoreUnmigrated(const std::string& path, StoreError& error);

}  // namespace quelb::store
