// One JSON object on one line, built field by field. Keys and text values
// are our own fixed words and need no escaping. Plain value; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelb::devsim {

class JsonLine {
public:
    JsonLine& Number(std::string_view key, std::uint64_t value);
    // `us` written as ms with three decimals.
    JsonLine& Milliseconds(std::string_view key, std::uint64_t us);
    JsonLine& Text(std::string_view key, std::string_view value);
    JsonLine& Flag(std::string_view key, bool value);
    JsonLine& Hex(std::string_view key, const std::vector<std::uint8_t>& bytes);
    // The object with a line feed.
    std::string Line() const;

private:
    void Key(std::string_view key);

    std::string body_;
};

}  // namespace quelb::devsim
