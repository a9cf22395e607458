#include "tools/flash/json_object.h"

#include <charconv>
#include <cstdio>

namespace quelb::flash {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr std::uint32_t kHighSurrogateFirst = 0xD800;
constexpr std::uint32_t kLowSurrogateFirst = 0xDC00;
constexpr std::uint32_t kSurrogateEnd = 0xE000;
constexpr std::uint32_t kSurrogateBits = 10;
constexpr std::uint32_t kSupplementaryFirst = 0x10000;

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < kFirstPrintable) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A reader of one flat object; every Read* leaves `at_` after what it read.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonObject> Object() {
        JsonObject object;
        if (!Take('{')) return std::nullopt;
        if (!Take('}')) {
            do {
                std::string key;
                if (!String(key) || !Take(':') || !Member(object, key)) return std::nullopt;
            } while (Take(','));
            if (!Take('}')) return std::nullopt;
        }
        SkipSpace();
        if (at_ != text_.size()) return std::nullopt;
        return object;
    }

private:
    void SkipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }

    bool Take(char c) {
        SkipSpace();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool Member(JsonObject& object, const std::string& key) {
        SkipSpace();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '"') {
            std::string value;
            if (!String(value)) return false;
            object.Set(key, value);
            return true;
        }
        if (Word("true")) return object.SetFlag(key, true), true;
        if (Word("false")) return object.SetFlag(key, false), true;
        if (Word("null")) return object.SetNull(key), true;
        std::int64_t number = 0;
        const auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + text_.size(), number);
        if (ec != std::errc{} || end == text_.data() + at_) return false;
        at_ = static_cast<std::size_t>(end - text_.data());
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
        object.SetNumber(key, number);
        return true;
    }

    bool Hex4(std::uint32_t& code) {
        if (at_ + 4 > text_.size()) return false;
        const auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
        if (ec != std::errc{} || end != text_.data() + at_ + 4) return false;
        at_ += 4;
        return true;
    }

    bool Escape(std::string& out) {
        if (at_ >= text_.size()) return false;
        const char c = text_[at_++];
        switch (c) {
        case '"': case '\\': case '/': out += c; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        std::uint32_t code = 0;
        if (!Hex4(code)) return false;
        if (code >= kHighSurrogateFirst && code < kLowSurrogateFirst) {
            std::uint32_t low = 0;
            if (!Word("\\u") || !Hex4(low) || low < kLowSurrogateFirst || low >= kSurrogateEnd) return false;
            code = kSupplementaryFirst + ((code - kHighSurrogateFirst) << kSurrogateBits) + (low - kLowSurrogateFirst);
        } else if (code >= kLowSurrogateFirst && code < kSurrogateEnd) {
            return false;
        }
        AppendUtf8(out, code);
        return true;
    }

    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < kFirstPrintable) return false;
            if (c != '\\') {
                out += c;
            } else if (!Escape(out)) {
                return false;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

JsonObject& JsonObject::SetValue(std::string_view key, Value value) {
    for (auto& [k, v] : fields_) {
        if (k == key) {
            v = std::move(value);
            return *this;
        }
    }
    fields_.emplace_back(std::string(key), std::move(value));
    return *this;
}

JsonObject& JsonObject::Set(std::string_view key, std::string_view text) { return SetValue(key, std::string(text)); }
JsonObject& JsonObject::SetNumber(std::string_view key, std::int64_t number) { return SetValue(key, number); }
JsonObject& JsonObject::SetFlag(std::string_view key, bool flag) { return SetValue(key, flag); }
JsonObject& JsonObject::SetNull(std::string_view key) { return SetValue(key, nullptr); }

void JsonObject::Remove(std::string_view key) {
    std::erase_if(fields_, [key](const auto& field) { return field.first == key; });
}

const JsonObject::Value* JsonObject::Find(std::string_view key) const {
    for (const auto& [k, v] : fields_)
        if (k == key) return &v;
    return nullptr;
}

std::string JsonObject::Text(std::string_view key, std::string_view fallback) const {
    const Value* v = Find(key);
    if (v != nullptr && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return std::string(fallback);
}

std::int64_t JsonObject::Number(std::string_view key, std::int64_t fallback) const {
    const Value* v = Find(key);
    return v != nullptr && std::holds_alternative<std::int64_t>(*v) ? std::get<std::int64_t>(*v) : fallback;
}

bool JsonObject::Flag(std::string_view key, bool fallback) const {
    const Value* v = Find(key);
    return v != nullptr && std::holds_alternative<bool>(*v) ? std::get<bool>(*v) : fallback;
}

std::string JsonObject::Serialize() const {
    std::string out = "{";
    for (const auto& [key, value] : fields_) {
        if (out.size() > 1) out += ',';
        AppendQuoted(out, key);
        out += ':';
        if (std::holds_alternative<std::nullptr_t>(value)) {
            out += "null";
        } else if (const bool* flag = std::get_if<bool>(&value)) {
            out += *flag ? "true" : "false";
        } else if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
            out += std::to_string(*number);
        } else {
            AppendQuoted(out, std::get<std::string>(value));
        }
    }
    out += '}';
    return out;
}

std::optional<JsonObject> JsonObject::Parse(std::string_view line) { return Reader(line).Object(); }

}  // namespace quelb::flash
