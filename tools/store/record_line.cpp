/*
 * Turns one JSON record line into an Attempt, and a list of lines into attempts plus a count of
 * the lines refused. A line is trimmed, parsed and hashed for its id. Its fields are then copied
 * through TextField and NumberField, which give none for a missing or mistyped field, so one bad
 * field does not cost the whole line. KeyUnit picks the unit's key from what has been copied so
 * far, and a line that offers no key is refused. Nothing is kept between calls.
 */
#include "tools/store/record_line.h"

#include "platform/hex.h"

#include <openssl/evp.h>

#include <ctime>
#include <string>

#include <nlohmann/json.hpp>

namespace quelb::store {
namespace {

// How many hex digits of the line's SHA-256 make its attempt id.
constexpr std::size_t kImportIdHexDigits = 32;
// Part of the stored attempt id, like the digit count above: changing either gives lines already
// imported a new id, and importing their file again would add them a second time.
constexpr char kImportIdPrefix[] = "record-";

// Empty text counts as absent, so the fallbacks built on this go on to the next field instead of
// stopping at "".
std::optional<std::string> TextField(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    std::string text = it->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

// Only a JSON integer is taken: 7 gives 7, while 7.0 and "7" give none.
std::optional<std::int64_t> NumberField(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

// Expects the line already trimmed, so that a file with \r\n line ends gives the same ids as one
// with \n. The id is the prefix and the first 32 hex digits, 128 bits of the hash.
std::string ImportId(std::string_view line) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(line.data(), line.size(), digest, &size, EVP_sha256(), nullptr) != 1) size = 0;
    return kImportIdPrefix + plat::HexOf(digest, size).substr(0, kImportIdHexDigits);
}

// The device's own ID as the tool reports it; "ID_error" is none.
std::optional<std::string> OwnId(const nlohmann::json& j, const char* key) {
    std::optional<std::string> id = TextField(j, key);
    if (id && *id == "ID_error") return std::nullopt;
    return id;
}

// The unit as the station identified it, else the best the line offers.
bool KeyUnit(const nlohmann::json& j, Attempt& a) {
    const std::optional<std::string> by = TextField(j, "identified_by");
    const std::optional<std::string> own = OwnId(j, "unit_id") ? OwnId(j, "unit_id") : OwnId(j, "device_id");
    const std::optional<std::string> written = a.serial ? a.serial : TextField(j, "unique_id");
    const std::optional<std::string> usb = TextField(j, "usb_serial");
    // A line that says how its station identified the unit is held to that: with "serial_written"
    // the written number is the key even when a device ID is present too. Without the field the
    // order is device ID, written number. Either way the USB serial, then the socket or slot, is
    // what remains when no earlier branch fits.
    const bool station = by.has_value();
    if ((by == "own_id" || !station) && own) {
        a.unitKey = *own;
        a.keyKind = UnitKeyKind::DeviceId;
    } else if ((by == "serial_written" || !station) && written) {
        a.unitKey = *written;
        a.keyKind = UnitKeyKind::UniqueId;
    } else if (usb) {
        a.unitKey = *usb;
        a.keyKind = UnitKeyKind::UsbSerial;
    } else if (a.socket || a.slot) {
        // A socket names a place on one station only.
        a.unitKey = a.station + "/" + (a.socket ? *a.socket : *a.slot);
        a.keyKind = UnitKeyKind::Socket;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string_view TrimmedLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
    std::tm tm{};
    int consumed = 0;
    const std::string s(text);
    // %n gives the characters read, and exactly 10 are wanted because %2d also takes a single
    // digit: "2027-1-02" reads three numbers but only 9 characters and is refused. The time below
    // is held to 8 in the same way.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &consumed) != 3 ||
        consumed != 10)
        return std::nullopt;
    std::string_view rest = text.substr(10);
    if (!rest.empty()) {
        if (rest[0] != 'T' && rest[0] != ' ') return std::nullopt;
        int more = 0;
        const std::string time(rest.substr(1));
        if (std::sscanf(time.c_str(), "%2d:%2d:%2d%n", &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &more) != 3 ||
            more != 8)
            return std::nullopt;
        rest = rest.substr(1 + 8);
        // A lone Z may follow the seconds; an offset such as +01:00 or a fraction is refused
        // rather than dropped.
        if (rest == "Z") rest = {};
        if (!rest.empty()) return std::nullopt;
    }
    // The month is still 1 to 12 here, as written. A second of 60 passes, for a leap second.
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC, where mktime would apply the machine's time zone.
    // "1970-01-02" becomes year 70, month 0, day 2, so 86400 seconds and 86400000 ms.
    const std::time_t seconds = timegm(&tm);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(seconds) * 1000;
}

std::optional<Attempt> AttemptFromRecordLine(std::string_view line) {
    line = TrimmedLine(line);
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
    // refuses together with arrays and bare values.
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    Attempt a;
    a.attemptId = ImportId(line);
    a.station = TextField(j, "host").value_or("unknown");
    a.slot = TextField(j, "slot") ? TextField(j, "slot") : TextField(j, "port");
    a.socket = TextField(j, "usb_socket");
    a.serial = TextField(j, "serial");
    // A download's line names no serial number: the ID it wrote is one. A
    // station's says which it wrote (none to a unit that keeps its own ID).
    if (!a.serial && !j.contains("serial") && j.value("id_written", false)) a.serial = TextField(j, "unique_id");
    // Must come after station, slot, socket and serial are set, because KeyUnit reads them from
    // the attempt.
    if (!KeyUnit(j, a)) return std::nullopt;
    a.imageSha256 = TextField(j, "image_sha256");
    a.imageCrc = NumberField(j, "image_crc");
    a.hwBefore = TextField(j, "hw_before");
    a.swBefore = TextField(j, "sw_before");
    a.hwAfter = TextField(j, "hw_after");
    a.swAfter = TextField(j, "sw_after");
    a.result = TextField(j, "result");
    a.code = NumberField(j, "code");
    a.reason = TextField(j, "message");
    a.durationMs = NumberField(j, "unit_ms");
    const std::optional<std::string> when = TextField(j, "time");
    const std::optional<std::int64_t> endedMs = when ? ParseUtcTime(*when) : std::nullopt;
    // The line's time is the attempt's end, so the start is counted back: 10:43:10 with a unit_ms
    // of 10000 starts at 10:43:00.
    a.startedMs = endedMs.value_or(0) - a.durationMs.value_or(0);
    a.operatorName = TextField(j, "operator");
    a.toolVersion = TextField(j, "tool_version");
    return a;
}

RecordAttempts AttemptsFromRecordLines(const std::vector<std::string>& lines) {
    RecordAttempts read;
    for (const std::string& line : lines) {
        if (TrimmedLine(line).empty()) continue;
        if (std::optional<Attempt> a = AttemptFromRecordLine(line)) read.attempts.push_back(std::move(*a));
        else ++read.refused;
    }
    return read;
}

}  // namespace quelb::store
