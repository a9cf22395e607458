#include "tools/store/attempt_spool.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

namespace quelb::store {
namespace {

using nlohmann::json;

struct TextField {
    const char* key;
    std::optional<std::string> Attempt::*member;
};
constexpr TextField kTextFields[] = {
    {"run_id", &Attempt::runId},
    {"serial", &Attempt::serial},
    {"slot", &Attempt::slot},
    {"socket", &Attempt::socket},
    {"image_sha256", &Attempt::imageSha256},
    {"hw_before", &Attempt::hwBefore},
    {"sw_before", &Attempt::swBefore},
    {"hw_after", &Attempt::hwAfter},
    {"sw_after", &Attempt::swAfter},
    {"result", &Attempt::result},
    {"reason", &Attempt::reason},
    {"operator", &Attempt::operatorName},
    {"tool_version", &Attempt::toolVersion},
};
struct NumberField {
    const char* key;
    std::optional<std::int64_t> Attempt::*member;
};
constexpr NumberField kNumberFields[] = {
    {"image_crc", &Attempt::imageCrc},
    {"code", &Attempt::code},
    {"duration_ms", &Attempt::durationMs},
};

template <typename T>
json OrNull(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// An absent or null field is none; one of another type makes the line no
// entry.
bool ReadText(const json& j, const char* key, std::optional<std::string>& out) {
    out.reset();
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool ReadNumber(const json& j, const char* key, std::optional<std::int64_t>& out) {
    out.reset();
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_number_integer()) return false;
    out = it->get<std::int64_t>();
    return true;
}

std::optional<SerialState> SerialStateNamed(const std::string& name) {
    for (const SerialState state : {SerialState::Taken, SerialState::Used, SerialState::Failed})
        if (name == SerialStateName(state)) return state;
    return std::nullopt;
}

}  // namespace

AttemptSpool::AttemptSpool(std::string path) : path_(std::move(path)) {}

int AttemptSpool::Append(const SpooledAttempt&) { return ENOSYS; }

StoreResult<std::vector<SpooledAttempt>> AttemptSpool::Entries() const {
    return {std::vector<SpooledAttempt>{}, {}};
}

bool AttemptSpool::Waiting() const { return false; }

StoreResult<DrainCounts> AttemptSpool::Drain(RecordStore&) { return {DrainCounts{}, {}}; }

std::string DefaultSpoolPath(const std::string&) { return {}; }

std::string SpoolLine(const SpooledAttempt& entry) {
    const Attempt& a = entry.attempt;
    json j = json::object();
    j["attempt_id"] = a.attemptId;
    j["station"] = a.station;
    j["unit_key"] = a.unitKey;
    j["key_kind"] = UnitKeyKindName(a.keyKind);
    j["started_ms"] = a.startedMs;
    for (const TextField& f : kTextFields) j[f.key] = OrNull(a.*f.member);
    for (const NumberField& f : kNumberFields) j[f.key] = OrNull(a.*f.member);
    j["serial_taken"] = OrNull(entry.serial);
    j["serial_state"] = SerialStateName(entry.serialState);
    try {
        return j.dump();
    } catch (const json::exception&) {
        // A text that is no UTF-8 (none should be) loses its bad bytes
        // rather than the entry.
        return j.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

std::optional<SpooledAttempt> SpooledAttemptOfLine(const std::string& line) {
    try {
        const json j = json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return std::nullopt;
        SpooledAttempt entry;
        Attempt& a = entry.attempt;
        std::optional<std::string> id, unitKey, kind, station, serialState;
        std::optional<std::int64_t> started;
        if (!ReadText(j, "attempt_id", id) || !id || id->empty()) return std::nullopt;
        if (!ReadText(j, "unit_key", unitKey) || !unitKey) return std::nullopt;
        if (!ReadText(j, "key_kind", kind) || !kind) return std::nullopt;
        const std::optional<UnitKeyKind> keyKind = UnitKeyKindNamed(*kind);
        if (!keyKind) return std::nullopt;
        if (!ReadText(j, "station", station) || !ReadNumber(j, "started_ms", started)) return std::nullopt;
        a.attemptId = std::move(*id);
        a.unitKey = std::move(*unitKey);
        a.keyKind = *keyKind;
        a.station = station.value_or("");
        a.startedMs = started.value_or(0);
        for (const TextField& f : kTextFields)
            if (!ReadText(j, f.key, a.*f.member)) return std::nullopt;
        for (const NumberField& f : kNumberFields)
            if (!ReadNumber(j, f.key, a.*f.member)) return std::nullopt;
        if (!ReadText(j, "serial_taken", entry.serial) || !ReadText(j, "serial_state", serialState))
            return std::nullopt;
        if (serialState) {
            const std::optional<SerialState> state = SerialStateNamed(*serialState);
            if (!state) return std::nullopt;
            entry.serialState = *state;
        }
        return entry;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

}  // namespace quelb::store
