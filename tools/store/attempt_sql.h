// What both backends say of an attempt: its columns in the order they are
// read, the insert and its two conflict clauses (written with ?N
// parameters, as SQLite spells them; PgSpelling gives PostgreSQL's $N), and
// an attempt read back from a row of those columns.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/store/record_store.h"

namespace quelb::store {

inline constexpr char kAttemptColumns[] =
    "attempt_id, station, run_id, unit_key, key_kind, serial, slot, socket, image_sha256, image_crc, hw_before, "
    "sw_before, hw_after, sw_after, finished, result, code, reason, started_ms, duration_ms, operator, "
    "tool_version";
// The column of kAttemptColumns that says whether the attempt has finished.
inline constexpr int kAttemptFinishedColumn = 14;

inline constexpr char kInsertAttempt[] =
    "INSERT INTO attempts (attempt_id, station, run_id, unit_key, key_kind, serial, slot, socket, image_sha256, "
    "image_crc, hw_before, sw_before, hw_after, sw_after, finished, result, code, reason, started_ms, duration_ms, "
    "operator, tool_version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
    "?18, ?19, ?20, ?21, ?22) ";

inline constexpr char kKeepFirst[] = "ON CONFLICT (attempt_id) DO NOTHING";
inline constexpr char kReplace[] =
    "ON CONFLICT (attempt_id) DO UPDATE SET station = excluded.station, run_id = excluded.run_id, "
    "unit_key = excluded.unit_key, key_kind = excluded.key_kind, serial = excluded.serial, slot = excluded.slot, "
    "socket = excluded.socket, image_sha256 = excluded.image_sha256, image_crc = excluded.image_crc, "
    "hw_before = excluded.hw_before, sw_before = excluded.sw_before, hw_after = excluded.hw_after, "
    "sw_after = excluded.sw_after, finished = excluded.finished, result = excluded.result, code = excluded.code, "
    "reason = excluded.reason, started_ms = excluded.started_ms, duration_ms = excluded.duration_ms, "
    "operator = excluded.operator, tool_version = excluded.tool_version";

// A claim's look-ups: whether the attempt is known already, and the unit's
// unfinished attempt started after ?2 (the latest) of another run than ?3
// (a run does not wait for itself: a claim whose answer the server took but
// never sent leaves an attempt of the run that the run no longer runs). The look-up of the
// unit's pass orders by text, which each backend spells in its own way.
inline constexpr char kFindAttempt[] = "SELECT 1 FROM attempts WHERE attempt_id = ?1";
inline constexpr char kFindRunning[] =
    "SELECT station, started_ms, attempt_id FROM attempts WHERE unit_key = ?1 AND finished = 0 AND started_ms > ?2 "
    "AND (run_id IS NULL OR CAST(?3 AS TEXT) IS NULL OR run_id <> CAST(?3 AS TEXT)) ORDER BY started_ms DESC LIMIT 1";

// `sql` with each ?N parameter written $N.
std::string PgSpelling(std::string_view sql);

// Whether a unit known this way is one unit wherever it is seen (its own ID
// or the one written into it), rather than only the adapter it is on.
inline bool IdentifiesUnit(UnitKeyKind kind) { return kind == UnitKeyKind::DeviceId || kind == UnitKeyKind::UniqueId; }

// An attempt from a row of kAttemptColumns; `Row` gives Text(column) and
// Number(column), none for NULL.
template <typename Row>
Attempt AttemptOfRow(const Row& row) {
    Attempt a;
    a.attemptId = row.Text(0).value_or(std::string());
    a.station = row.Text(1).value_or(std::string());
    a.runId = row.Text(2);
    a.unitKey = row.Text(3).value_or(std::string());
    a.keyKind = UnitKeyKindNamed(row.Text(4).value_or(std::string())).value_or(UnitKeyKind::Socket);
    a.serial = row.Text(5);
    a.slot = row.Text(6);
    a.socket = row.Text(7);
    a.imageSha256 = row.Text(8);
    a.imageCrc = row.Number(9);
    a.hwBefore = row.Text(10);
    a.swBefore = row.Text(11);
    a.hwAfter = row.Text(12);
    a.swAfter = row.Text(13);
    a.result = row.Text(15);
    a.code = row.Number(16);
    a.reason = row.Text(17);
    a.startedMs = row.Number(18).value_or(0);
    a.durationMs = row.Number(19);
    a.operatorName = row.Text(20);
    a.toolVersion = row.Text(21);
    return a;
}

}  // namespace quelb::store
