#include "tools/flash/records_command.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <tuple>

#include <nlohmann/json.hpp>

#include "platform/safe_file.h"
#include "tools/flash/event_sink.h"
#include "tools/flash/exit_codes.h"
#include "tools/store/record_line.h"

namespace quelb::flash {
namespace {

using store::StoredAttempt;
using Json = nlohmann::ordered_json;

constexpr std::int64_t kHourMs = 60 * 60 * 1000;
constexpr char kNone[] = "-";  // a table's cell for what is not known

// "2027-01-02T10:00:05.250Z"; with `millis` false to the second.
std::string UtcText(std::int64_t ms, bool millis = true) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm utc{};
    char text[40] = "";
    if (gmtime_r(&seconds, &utc) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string out = text;
    if (millis) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(((ms % 1000) + 1000) % 1000));
        out += fraction;
    }
    return out + "Z";
}

Json Text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
Json Number(const std::optional<std::int64_t>& n) { return n ? Json(*n) : Json(nullptr); }

// The fields of an attempt's line, in order: JSON and CSV alike.
Json AttemptJson(const StoredAttempt& s) {
    const store::Attempt& a = s.attempt;
    Json j;
    j[kFieldSchema] = kSchemaVersion;
    j[kFieldEvent] = "attempt";
    j["attempt_id"] = a.attemptId;
    j["started"] = UtcText(a.startedMs);
    j["duration_ms"] = Number(a.durationMs);
    j["station"] = a.station;
    j["run_id"] = Text(a.runId);
    j["slot"] = Text(a.slot);
    j["usb_socket"] = Text(a.socket);
    j["unit"] = a.unitKey;
    j["identified_by"] = store::UnitKeyKindName(a.keyKind);
    j["serial"] = Text(a.serial);
    j["finished"] = s.finished;
    j[kFieldResult] = Text(a.result);
    j[kFieldCode] = Number(a.code);
    j[kFieldMessage] = Text(a.reason);
    j["hw_before"] = Text(a.hwBefore);
    j["sw_before"] = Text(a.swBefore);
    j["hw_after"] = Text(a.hwAfter);
    j["sw_after"] = Text(a.swAfter);
    j["image_sha256"] = Text(a.imageSha256);
    j["image_crc"] = Number(a.imageCrc);
    j["operator"] = Text(a.operatorName);
    j["tool_version"] = Text(a.toolVersion);
    return j;
}

std::string FailedByText(const std::map<std::string, int>& failedBy) {
    std::string text;
    for (const auto& [result, count] : failedBy) text += (text.empty() ? "" : " ") + result + "=" + std::to_string(count);
    return text;
}

Json YieldJson(const YieldRow& r) {
    Json j;
    j[kFieldSchema] = kSchemaVersion;
    j[kFieldEvent] = "yield";
    j["hour"] = UtcText(r.hourMs, false);
    j["station"] = r.station;
    j["passed"] = r.passed;
    j["failed"] = r.failed;
    j["already_flashed"] = r.alreadyFlashed;
    j["median_ms"] = Number(r.medianMs);
    j["p90_ms"] = Number(r.p90Ms);
    Json by = Json::object();
    for (const auto& [result, count] : r.failedBy) by[result] = count;
    j["failed_by"] = by;
    return j;
}

std::string Line(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A cell of a table or a CSV row: texts as they are, null as `none`.
std::string Cell(const Json& v, const std::string& none) {
    if (v.is_null()) return none;
    if (v.is_string()) return v.get<std::string>();
    if (v.is_object()) return {};
    return Line(v);
}

std::string CsvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (const char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Each row's fields as CSV with a header of the keys (the first row's).
void PrintCsv(const std::vector<Json>& rows, const std::vector<std::string>& keys, std::ostream& out) {
    const auto line = [&](const std::function<std::string(const std::string&)>& field) {
        for (std::size_t i = 0; i < keys.size(); ++i) out << (i > 0 ? "," : "") << CsvField(field(keys[i]));
        out << "\r\n";
    };
    line([](const std::string& key) { return key; });
    for (const Json& row : rows) line([&](const std::string& key) { return Cell(row.at(key), ""); });
}

void PrintTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                std::ostream& out) {
    std::vector<std::size_t> widths(header.size());
    for (std::size_t i = 0; i < header.size(); ++i) widths[i] = header[i].size();
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    const auto print = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        out << line << '\n';
    };
    print(header);
    for (const auto& row : rows) print(row);
}

std::optional<std::int64_t> NearestRank(const std::vector<std::int64_t>& sorted, int percent) {
    if (sorted.empty()) return std::nullopt;
    const std::size_t rank = (sorted.size() * static_cast<std::size_t>(percent) + 99) / 100;
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

std::string Seconds(const std::optional<std::int64_t>& ms) {
    if (!ms) return kNone;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(*ms) / 1000.0);
    return text;
}

int Import(store::RecordStore& db, const RecordsQuery& q, std::ostream& out, std::ostream& err) {
    std::string bytes;
    if (const int error = plat::ReadWholeFile(*q.importPath, kImportMaxBytes, true, bytes); error != 0) {
        err << "quelb-flash: cannot read " << *q.importPath << ": " << plat::WriteErrorText(error) << '\n';
        return kExitRecordFailed;
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    const store::StoreResult<store::ImportCounts> counts = db.ImportRecords(lines);
    if (!counts.Ok()) {
        err << "quelb-flash: cannot import " << *q.importPath << ": " << counts.error.message << '\n';
        return kExitRecordFailed;
    }
    const store::ImportCounts& c = *counts.value;
    if (q.format == RecordsFormat::Json) {
        Json j;
        j[kFieldSchema] = kSchemaVersion;
        j[kFieldEvent] = "import";
        j["file"] = *q.importPath;
        j["added"] = c.added;
        j["already"] = c.already;
        j["refused"] = c.refused;
        out << Line(j) << '\n';
    } else {
        out << *q.importPath << ": " << c.added << " added, " << c.already << " already in the database, "
            << c.refused << " not record lines\n";
    }
    return kExitSuccess;
}

}  // namespace

std::vector<YieldRow> YieldOf(const std::vector<StoredAttempt>& attempts) {
    std::map<std::pair<std::int64_t, std::string>, YieldRow> rows;
    std::map<std::pair<std::int64_t, std::string>, std::vector<std::int64_t>> times;
    for (const StoredAttempt& s : attempts) {
        if (!s.finished || !s.attempt.result || *s.attempt.result == store::kResultWithdrawn) continue;
        const std::int64_t hour = s.attempt.startedMs - ((s.attempt.startedMs % kHourMs) + kHourMs) % kHourMs;
        const auto key = std::make_pair(hour, s.attempt.station);
        YieldRow& row = rows[key];
        row.hourMs = hour;
        row.station = s.attempt.station;
        const std::string& result = *s.attempt.result;
        if (result == store::kResultAlreadyFlashed) {
            ++row.alreadyFlashed;
            continue;
        }
        if (result == store::kResultSuccess) {
            ++row.passed;
        } else {
            ++row.failed;
            ++row.failedBy[result];
        }
        if (s.attempt.durationMs) times[key].push_back(*s.attempt.durationMs);
    }
    std::vector<YieldRow> out;
    for (auto& [key, row] : rows) {
        std::vector<std::int64_t>& t = times[key];
        std::sort(t.begin(), t.end());
        row.medianMs = NearestRank(t, 50);
        row.p90Ms = NearestRank(t, 90);
        out.push_back(std::move(row));
    }
    return out;
}

void PrintAttempts(const std::vector<StoredAttempt>& attempts, RecordsFormat format, std::ostream& out) {
    std::vector<Json> rows;
    for (const StoredAttempt& s : attempts) rows.push_back(AttemptJson(s));
    switch (format) {
    case RecordsFormat::Json:
        for (const Json& row : rows) out << Line(row) << '\n';
        return;
    case RecordsFormat::Csv: {
        std::vector<std::string> keys;
        const Json fields = AttemptJson({});
        for (const auto& item : fields.items())
            if (item.key() != kFieldSchema && item.key() != kFieldEvent) keys.push_back(item.key());
        PrintCsv(rows, keys, out);
        return;
    }
    case RecordsFormat::Table: {
        const std::vector<std::string> keys = {"started", "station", "slot", "unit", "serial", kFieldResult, "duration_ms"};
        std::vector<std::vector<std::string>> cells;
        for (const Json& row : rows) {
            std::vector<std::string> line;
            for (const std::string& key : keys)
                line.push_back(key == kFieldResult && row.at(key).is_null() ? "(running)" : Cell(row.at(key), kNone));
            cells.push_back(std::move(line));
        }
        PrintTable({"STARTED (UTC)", "STATION", "SLOT", "UNIT", "SERIAL", "RESULT", "MS"}, cells, out);
        return;
    }
    }
}

void PrintYield(const std::vector<YieldRow>& rows, RecordsFormat format, std::ostream& out) {
    switch (format) {
    case RecordsFormat::Json:
        for (const YieldRow& row : rows) out << Line(YieldJson(row)) << '\n';
        return;
    case RecordsFormat::Csv: {
        std::vector<Json> lines;
        for (const YieldRow& row : rows) {
            Json j = YieldJson(row);
            j["failed_by"] = FailedByText(row.failedBy);
            lines.push_back(std::move(j));
        }
        PrintCsv(lines, {"hour", "station", "passed", "failed", "already_flashed", "median_ms", "p90_ms", "failed_by"},
                 out);
        return;
    }
    case RecordsFormat::Table: {
        std::vector<std::vector<std::string>> cells;
        for (const YieldRow& r : rows)
            cells.push_back({UtcText(r.hourMs, false), r.station, std::to_string(r.passed), std::to_string(r.failed),
                             std::to_string(r.alreadyFlashed), Seconds(r.medianMs), Seconds(r.p90Ms),
                             r.failedBy.empty() ? kNone : FailedByText(r.failedBy)});
        PrintTable({"HOUR (UTC)", "STATION", "PASSED", "FAILED", "ALREADY", "MEDIAN S", "P90 S", "FAILED BY"}, cells,
                   out);
        return;
    }
    }
}

int RunRecords(const RecordsQuery& q, std::ostream& out, std::ostream& err) {
    store::AttemptFilter filter{.sinceMs = {}, .station = q.station, .unitKey = q.unit, .result = q.result};
    if (q.since) {
        filter.sinceMs = store::ParseUtcTime(*q.since);
        if (!filter.sinceMs) {
            err << "quelb-flash: --since: '" << *q.since << "' is no time: YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ (UTC)\n";
            return kExitUsage;
        }
    }
    store::StoreError error;
    const std::unique_ptr<store::RecordStore> db = store::OpenStore(q.dbUrl, error);
    if (!db) {
        err << "quelb-flash: " << error.message << (error.unavailable ? " (try again later)" : "") << '\n';
        return q.dbUrl.starts_with("sqlite:") || error.unavailable ? kExitRecordFailed : kExitUsage;
    }
    if (q.verbose > 0) err << "quelb-flash: opened " << q.dbUrl << '\n';
    if (q.importPath) return Import(*db, q, out, err);
    const store::StoreResult<std::vector<StoredAttempt>> attempts = db->Attempts(filter);
    if (!attempts.Ok()) {
        err << "quelb-flash: cannot read " << q.dbUrl << ": " << attempts.error.message << '\n';
        return kExitRecordFailed;
    }
    if (q.verbose > 0) err << "quelb-flash: " << attempts.value->size() << " attempts\n";
    if (q.yield)
        PrintYield(YieldOf(*attempts.value), q.format, out);
    else
        PrintAttempts(*attempts.value, q.format, out);
    return kExitSuccess;
}

}  // namespace quelb::flash
