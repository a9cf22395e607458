// One flat JSON object: keys in the order they were set, values that are
// strings, whole numbers, booleans or null. The events and the records of
// quelb-flash are such objects, one per line; the front end that runs one
// process per port reads them back with Parse. Held and written by
// nlohmann::ordered_json; nothing here throws.
// Thread: any; an object is not shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quelb::flash {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text);
// `text` with every byte that is not part of well-formed UTF-8 as \xNN.
std::string EscapeNonUtf8(std::string_view text);

class JsonObject {
public:
    JsonObject() : json_(nlohmann::ordered_json::object()) {}

    JsonObject& Set(std::string_view key, std::string_view text);
    JsonObject& Set(std::string_view key, const char* text) { return Set(key, std::string_view(text)); }
    JsonObject& SetNumber(std::string_view key, std::int64_t number);
    JsonObject& SetFlag(std::string_view key, bool flag);
    JsonObject& SetNull(std::string_view key);
    // A text, or null when there is none.
    JsonObject& SetText(std::string_view key, const std::optional<std::string>& text);
    // A file system path: bytes that are not UTF-8 are written as U+FFFD,
    // and then `<key>_bytes` holds the path with them as \xNN.
    JsonObject& SetPath(std::string_view key, std::string_view path);
    // Every field of `other`, but those named in `except`.
    JsonObject& SetAll(const JsonObject& other, std::initializer_list<std::string_view> except = {});
    void Remove(std::string_view key);

    bool Has(std::string_view key) const { return json_.contains(key); }
    // The value when it is of that kind; otherwise the fallback.
    std::string Text(std::string_view key, std::string_view fallback = {}) const;
    std::int64_t Number(std::string_view key, std::int64_t fallback = 0) const;
    bool Flag(std::string_view key, bool fallback = false) const;
    bool IsNull(std::string_view key) const;

    // On one line, UTF-8 kept as it is (bytes that are not UTF-8 replaced);
    // control characters, quotes and backslashes escaped.
    std::string Serialize() const;
    // A flat object (any spacing); none for anything else: nested values,
    // fractions, bad escapes, trailing bytes.
    static std::optional<JsonObject> Parse(std::string_view line);

    const nlohmann::ordered_json& AsJson() const { return json_; }

private:
    nlohmann::ordered_json json_;
};

}  // namespace quelb::flash
