/*
 * Lists the SQL statements that build the database, grouped by the schema version they lead to. A
 * backend walks Migrations() in order and runs the groups above its database's version. Within a
 * group a table comes after those its foreign keys refer to: stations, then runs and units, then
 * attempts. Version 1 also inserts the single schema_version row, which a backend can then update.
 */
#include "tools/store/schema.h"

#include <array>

#include "tools/store/record_store.h"

namespace quelb::store {
namespace {

// 1: the record of every attempt, with its station, run and unit.
constexpr std::array<std::string_view, 8> kVersion1 = {
    "CREATE TABLE schema_version (version BIGINT NOT NULL)",
    "CREATE TABLE stations (name TEXT PRIMARY KEY, first_seen_ms BIGINT NOT NULL, last_seen_ms BIGINT NOT NULL)",
    "CREATE TABLE runs (run_id TEXT PRIMARY KEY, station TEXT NOT NULL REFERENCES stations (name), "
    "started_ms BIGINT NOT NULL, operator TEXT, tool_version TEXT)",
    "CREATE TABLE units (unit_key TEXT PRIMARY KEY, key_kind TEXT NOT NULL, first_seen_ms BIGINT NOT NULL, "
    "first_station TEXT NOT NULL)",
    "CREATE TABLE attempts (attempt_id TEXT PRIMARY KEY, station TEXT NOT NULL REFERENCES stations (name), "
    "run_id TEXT REFERENCES runs (run_id), unit_key TEXT NOT NULL REFERENCES units (unit_key), "
    "key_kind TEXT NOT NULL, serial TEXT, slot TEXT, socket TEXT, image_sha256 TEXT, image_crc BIGINT, "
    "hw_before TEXT, sw_before TEXT, hw_after TEXT, sw_after TEXT, finished BIGINT NOT NULL, result TEXT, "
    "code BIGINT, reason TEXT, started_ms BIGINT NOT NULL, duration_ms BIGINT, operator TEXT, tool_version TEXT)",
    "CREATE INDEX attempts_by_unit ON attempts (unit_key, result)",
    "CREATE INDEX attempts_by_start ON attempts (started_ms)",
    "INSERT INTO schema_version (version) VALUES (1)",
};

// 2: the line's serial numbers: a sequence per name, every number handed
// out (or loaded from a list) a row of its own, unique across the line.
constexpr std::array<std::string_view, 3> kVersion2 = {
    "CREATE TABLE serial_sequences (name TEXT PRIMARY KEY, kind TEXT NOT NULL, template TEXT, "
    "next_value BIGINT NOT NULL)",
    "CREATE TABLE serials (serial TEXT PRIMARY KEY, sequence TEXT NOT NULL REFERENCES serial_sequences (name), "
    "position BIGINT NOT NULL, state TEXT NOT NULL, station TEXT, attempt_id TEXT, changed_ms BIGINT)",
    "CREATE INDEX serials_by_state ON serials (sequence, state, position)",
};

// Must stay in ascending order: a backend goes through it from front to back, and
// KnownSchemaVersion takes the last entry as the newest.
constexpr std::array<Migration, 2> kMigrations = {{
    {1, kVersion1},
    {2, kVersion2},
}};

}  // namespace

// The span points into constants that live as long as the program, so a caller may keep it.
std::span<const Migration> Migrations() { return kMigrations; }

// Follows the list by itself, 2 at present; a database above it is one this program must refuse.
int KnownSchemaVersion() { return kMigrations.back().version; }

}  // namespace quelb::store
