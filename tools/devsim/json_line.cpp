/*
 * Builds the object as text in body_, which holds the fields without braces: each adder has Key
 * write the comma and quoted key, then appends its value and returns the object for chaining. Line
 * wraps a copy in braces, so more fields may follow it.
 */
#include "tools/devsim/json_line.h"

#include <cstdio>

#include "tools/devsim/units.h"

namespace quelb::devsim {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kNumberChars = 32;

}  // namespace

void JsonLine::Key(std::string_view key) {
    // An empty body means this is the first field, which takes no comma.
    if (!body_.empty()) body_ += ',';
    body_ += '"';
    body_ += key;
    body_ += "\":";
}

JsonLine& JsonLine::Number(std::string_view key, std::uint64_t value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::Milliseconds(std::string_view key, std::uint64_t us) {
    Key(key);
    char text[kNumberChars];
    // The remainder keeps its leading zeros: 12005 us becomes 12.005, not 12.5.
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(us / kUsPerMs),
                  static_cast<unsigned long long>(us % kUsPerMs));
    body_ += text;
    return *this;
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view value) {
    Key(key);
    body_ += '"';
    body_ += value;
    body_ += '"';
    return *this;
}

JsonLine& JsonLine::Flag(std::string_view key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::Hex(std::string_view key, const std::vector<std::uint8_t>& bytes) {
    Key(key);
    body_ += '"';
    for (std::uint8_t b : bytes) {
        body_ += kHexDigits[b >> 4];
        body_ += kHexDigits[b & 0x0F];
    }
    body_ += '"';
    return *this;
}

std::string JsonLine::Line() const { return "{" + body_ + "}\n"; }

}  // namespace quelb::devsim
