// One flat JSON object: keys in the order they were set, values that are
// strings, whole numbers, booleans or null. The events and the records of
// quelb-flash are such objects, one per line; the front end that runs one
// process per port reads them back with Parse.
// Thread: any; an object is not shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelb::flash {

class JsonObject {
public:
    using Value = std::variant<std::nullptr_t, bool, std::int64_t, std::string>;

    JsonObject& Set(std::string_view key, std::string_view text);
    JsonObject& Set(std::string_view key, const char* text) { return Set(key, std::string_view(text)); }
    JsonObject& SetNumber(std::string_view key, std::int64_t number);
    JsonObject& SetFlag(std::string_view key, bool flag);
    JsonObject& SetNull(std::string_view key);
    JsonObject& SetValue(std::string_view key, Value value);
    void Remove(std::string_view key);

    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    // The value when it is of that kind; otherwise the fallback.
    std::string Text(std::string_view key, std::string_view fallback = {}) const;
    std::int64_t Number(std::string_view key, std::int64_t fallback = 0) const;
    bool Flag(std::string_view key, bool fallback = false) const;

    // On one line, UTF-8 kept as it is; control characters, quotes and
    // backslashes escaped.
    std::string Serialize() const;
    // A flat object as Serialize writes it (any spacing); none for anything
    // else: nested values, fractions, bad escapes, trailing bytes.
    static std::optional<JsonObject> Parse(std::string_view line);

    const std::vector<std::pair<std::string, Value>>& Fields() const { return fields_; }

private:
    const Value* Find(std::string_view key) const;

    std::vector<std::pair<std::string, Value>> fields_;
};

}  // namespace quelb::flash
