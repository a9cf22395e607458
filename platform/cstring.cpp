/*
 * Formatting, cutting and ordering for a counted byte string. Both formatting functions share one
 * helper that measures the result before printing it. Left and Right count bytes, not characters,
 * and a count of 0 or less gives an empty string.
 */
#include "platform/cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace plat {
namespace {

std::string VFormat(const char* format, va_list args) {
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return {};
    // The extra byte takes the terminating zero that vsnprintf writes; the resize below removes
    // it.
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

}  // namespace

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result is complete before it replaces m_text, so an argument may point into this same
    // string.
    m_text = VFormat(format, args);
    va_end(args);
}

CString CString::Formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CString result(VFormat(format, args));
    va_end(args);
    return result;
}

CString CString::Left(int count) const {
    if (count <= 0) return {};
    return CString(m_text.substr(0, static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const {
    if (count <= 0) return {};
    const std::size_t n = static_cast<std::size_t>(count);
    return n >= m_text.size() ? *this : CString(m_text.substr(m_text.size() - n));
}

int CString::Compare(const CString& other) const {
    const std::size_t n = std::min(m_text.size(), other.m_text.size());
    const int c = n ? std::memcmp(m_text.data(), other.m_text.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    if (m_text.size() == other.m_text.size()) return 0;
    // With equal common bytes the shorter text sorts first: "ab" before "abc".
    return m_text.size() < other.m_text.size() ? -1 : 1;
}

}  // namespace plat
