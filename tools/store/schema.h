// The database's schema as an ordered list of migrations, in SQL that both
// SQLite and PostgreSQL take (TEXT and BIGINT columns, plain keys and
// indexes), so that every backend builds the same tables. A migration is
// never changed once released: a new one goes at the end. The version a
// database is at is the one row of schema_version.
// Pure data; any thread.
#pragma once

#include <span>
#include <string_view>

namespace quelb::store {

struct Migration {
    int version;                               // the schema's version after it
    std::span<const std::string_view> steps;  // statements, run in order in one transaction
};

// serials.state of a listed number not handed out yet (the others are
// SerialStateName's words).
inline constexpr char kSerialFree[] = "free";

// In order of version, from 1.
std::span<const Migration> Migrations();

}  // namespace quelb::store
