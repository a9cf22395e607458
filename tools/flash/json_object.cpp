#include "tools/flash/json_object.h"

#include <algorithm>

namespace quelb::flash {
namespace {

using Json = nlohmann::ordered_json;

bool IsFlatValue(const Json& value) {
    return value.is_string() || value.is_boolean() || value.is_null() || value.is_number_integer() ||
           value.is_number_unsigned();
}

}  // namespace

JsonObject& JsonObject::Set(std::string_view key, std::string_view text) {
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

std::string JsonObject::Serialize() const { return json_.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<JsonObject> JsonObject::Parse(std::string_view line) {
    Json parsed = Json::parse(line, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    for (const auto& item : parsed.items())
        if (!IsFlatValue(item.value())) return std::nullopt;
    JsonObject object;
    object.json_ = std::move(parsed);
    return object;
}

}  // namespace quelb::flash
