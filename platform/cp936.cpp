#include "platform/cp936.h"

#include <cerrno>
#include <iconv.h>

namespace plat::cp936 {
namespace {

// One conversion descriptor, closed on every path.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as -1 cast to iconv_t, not as null.
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Opening a descriptor looks the conversion's modules up each time, which
// costs more than converting a line; each thread keeps one per direction,
// put back in its initial state before each use.
iconv_t Ready(Converter& conv) {
    if (conv.Valid()) iconv(conv.Get(), nullptr, nullptr, nullptr, nullptr);
    return conv.Get();
}

Converter& ToUtf8Converter() {
    thread_local Converter conv("UTF-8", "CP936");
    return conv;
}

Converter& FromUtf8Converter() {
    thread_local Converter conv("CP936", "UTF-8");
    return conv;
}

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// Converts one step; returns false when the input at `in` does not convert.
bool Step(iconv_t cd, char*& in, std::size_t& inLeft, std::string& out) {
    char buffer[256];
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    // iconv advances in and inLeft past what it converted even when it stops early, so the output
    // so far is kept and the caller resumes at the stopping point.
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    if (r != static_cast<std::size_t>(-1)) return true;
    // E2BIG only means that the buffer is full, and the caller's loop calls again. Other errors
    // mean invalid or incomplete input at in.
    return errno == E2BIG;
}

}  // namespace

std::size_t FitPrefix(std::string_view text, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Two double-byte characters with maxBytes 3 give 2, as the second would end at 4. A lead
        // byte at the very end counts as a single byte.
        const std::size_t width =
            IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (i + width > maxBytes) break;
        i += width;
    }
    return i;
}

std::string ToUtf8(std::string_view cp936) {
    Converter& conv = ToUtf8Converter();
    std::string out;
    if (!conv.Valid()) return std::string(cp936);
    const iconv_t cd = Ready(conv);
    std::string input(cp936);
    char* in = input.data();
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        if (!Step(cd, in, inLeft, out)) {
            // Skip one undecodable byte (or a broken pair) and go on.
            const bool pair = IsLeadByte(static_cast<unsigned char>(*in)) && inLeft >= 2 &&
                              static_cast<unsigned char>(in[1]) >= 0x40;
            const std::size_t skip = pair ? 2 : 1;
            in += skip;
            inLeft -= skip;
            out += kReplacementUtf8;
        }
    }
    return out;
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
    Converter& conv = FromUtf8Converter();
    if (!conv.Valid()) return std::nullopt;
    const iconv_t cd = Ready(conv);
    std::string input(utf8);
    std::string out;
    char* in = input.data();
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        if (!Step(cd, in, inLeft, out)) return std::nullopt;
    }
    return out;
}

}  // namespace plat::cp936
