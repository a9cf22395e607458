// The record store on a PostgreSQL server that the stations of a line
// share. Each operation is one transaction on the store's one connection;
// the ones that must not interleave with another station's take a table
// in EXCLUSIVE mode first (readers go on meanwhile):
//  - ClaimUnit, FinishAttempt and ImportRecords lock `attempts`, so that
//    a claim's look at a unit and its insert see no other claim between
//    them (and, each taking that lock first, they cannot deadlock on the
//    rows of stations, runs and units they write after it);
//  - TakeSerial locks `serials`, so that two stations never count the same
//    number out of a sequence.
// A transaction that loses a race all the same (Retryable) runs again, up
// to kPgMaxTries in all. A server that went away makes the call
// unavailable; the next call connects again.
// Threads: as RecordStore: one thread at a time per store.
#pragma once

#include <memory>
#include <string>

#include "tools/store/record_store.h"

namespace quelb::store {

// How many times one operation's transaction is run when it is rolled back
// by a lost race (serialization failure, deadlock) or finds its connection
// gone before it began.
inline constexpr int kPgMaxTries = 3;

// The database at `url` (postgresql://… or postgres://…, as libpq takes
// it), connected to and migrated. None, with `error` set, when it cannot
// be; a server that does not answer gives `unavailable`.
std::unique_ptr<RecordStore> OpenPgStore(const std::string& url, StoreError& error);

}  // namespace quelb::store
