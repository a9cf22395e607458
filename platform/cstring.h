// CString: a counted string of 8-bit characters in code page 936, the text
// type of the whole system. It holds any bytes, zero bytes included; only
// what shows it (the window, the command line's output) converts it.
// A value type: one thread at a time per object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}  // NOLINT: implicit like the framework's
    CString(const char* bytes, std::size_t count) : m_text(bytes, count) {}
    CString(std::string_view bytes) : m_text(bytes) {}  // NOLINT
    explicit CString(std::string bytes) : m_text(std::move(bytes)) {}

    // printf-style formatting; the result replaces the text.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static CString Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char* c_str() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }  // NOLINT: as the framework's
    const std::string& str() const { return m_text; }
    std::string_view view() const { return m_text; }
    unsigned char ByteAt(int i) const { return static_cast<unsigned char>(m_text[static_cast<std::size_t>(i)]); }

    CString Left(int count) const;
    CString Right(int count) const;
    // Storage to hold at least `bytes` characters without moving.
    void Reserve(std::size_t bytes) { m_text.reserve(bytes); }
    std::size_t Capacity() const { return m_text.capacity(); }

    CString& operator+=(const CString& more) { m_text += more.m_text; return *this; }
    CString& operator+=(const char* more) { m_text += more; return *this; }
    CString& operator+=(char c) { m_text += c; return *this; }
    friend CString operator+(CString a, const CString& b) { a += b; return a; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return a.m_text == (b ? b : ""); }
    // Byte-wise ordering as the multibyte comparison of code page 936 gives
    // it: lead and trail bytes compare as unsigned bytes.
    int Compare(const CString& other) const;

private:
    std::string m_text;
};

}  // namespace plat
