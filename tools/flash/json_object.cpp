/*
 * Keeps flat JSON objects, writes them as single lines and reads them back. The setters return the
 * object so that calls chain, and the typed getters answer with a fallback instead of failing.
 * Strings are stored byte for byte; bytes that are not UTF-8 are dealt with only when the object
 * is serialized, while SetPath adds an escaped copy beforehand so that the path can still be
 * recovered.
 */
#include "tools/flash/json_object.h"

#include <algorithm>

namespace quelb::flash {
namespace {

using Json = nlohmann::ordered_json;

// Floating-point numbers are left out, so 1.5 and 1.0 are both refused, as are arrays and objects.
bool IsFlatValue(const Json& value) {
    return value.is_string() || value.is_boolean() || value.is_null() || value.is_number_integer() ||
           value.is_number_unsigned();
}

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The first continuation byte has a narrower range after some leads: E0 and F0 would otherwise
    // allow overlong forms, ED the surrogates, and F4 values above U+10FFFF. C0, C1 and F5 to FF
    // match no case and leave the length at 0.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    // Must come before the reads below: E2 82 at the end of the text wants three bytes, has two,
    // and gives 0.
    if (length == 0 || at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = SequenceAt(text, at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

std::string EscapeNonUtf8(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = SequenceAt(text, at);
        if (n != 0) {
            out.append(text.substr(at, n));
            at += n;
            continue;
        }
        // Only one byte is consumed, so a valid sequence right after a bad byte is still found.
        // The bytes 61 FF 62 become a\xffb.
        const auto b = static_cast<unsigned char>(text[at++]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

JsonObject& JsonObject::SetPath(std::string_view key, std::string_view path) {
    Set(key, path);
    const std::string bytesKey = std::string(key) + "_bytes";
    if (IsUtf8(path)) {
        // Drops the escaped copy that an earlier, non-UTF-8 path under the same key may have left.
        json_.erase(bytesKey);
        return *this;
    }
    return Set(bytesKey, EscapeNonUtf8(path));
}

JsonObject& JsonObject::Set(std::string_view key, std::string_view text) {
    // A key that is already there keeps its place in the order and only its value changes.
    json_[std::string(key)] = std::string(text);
    return *this;
}

JsonObject& JsonObject::SetNumber(std::string_view key, std::int64_t number) {
    json_[std::string(key)] = number;
    return *this;
}

JsonObject& JsonObject::SetFlag(std::string_view key, bool flag) {
    json_[std::string(key)] = flag;
    return *this;
}

JsonObject& JsonObject::SetNull(std::string_view key) {
    json_[std::string(key)] = nullptr;
    return *this;
}

JsonObject& JsonObject::SetText(std::string_view key, const std::optional<std::string>& text) {
    return text ? Set(key, *text) : SetNull(key);
}

JsonObject& JsonObject::SetAll(const JsonObject& other, std::initializer_list<std::string_view> except) {
    // Fields new to this object go to the end, which is why WithSchema sets the schema first.
    for (const auto& [key, value] : other.json_.items())
        if (std::find(except.begin(), except.end(), key) == except.end()) json_[key] = value;
    return *this;
}

void JsonObject::Remove(std::string_view key) { json_.erase(std::string(key)); }

std::string JsonObject::Text(std::string_view key, std::string_view fallback) const {
    const auto it = json_.find(key);
    return it != json_.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

std::int64_t JsonObject::Number(std::string_view key, std::int64_t fallback) const {
    const auto it = json_.find(key);
    return it != json_.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

bool JsonObject::Flag(std::string_view key, bool fallback) const {
    const auto it = json_.find(key);
    return it != json_.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

bool JsonObject::IsNull(std::string_view key) const {
    const auto it = json_.find(key);
    return it != json_.end() && it->is_null();
}

// An indent of -1 keeps everything on one line, and the replace handler puts U+FFFD where the
// library would otherwise throw on bad UTF-8.
std::string JsonObject::Serialize() const { return json_.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<JsonObject> JsonObject::Parse(std::string_view line) {
    // With exceptions turned off, a syntax error gives a discarded value, which the next line
    // turns into none.
    Json parsed = Json::parse(line, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    for (const auto& item : parsed.items())
        if (!IsFlatValue(item.value())) return std::nullopt;
    JsonObject object;
    object.json_ = std::move(parsed);
    return object;
}

}  // namespace quelb::flash
