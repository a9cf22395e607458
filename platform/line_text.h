// CLineText: a long read-only text given as its lines, each made when it is
// asked for, so that a window can show a text of tens of megabytes (the hex
// dump of a whole firmware image) without anyone holding it whole. The
// lines come from an ILineSource, which a CLineText shares: copying one, or
// handing it to a control, copies no text.
//
// Lines are split after each "\n", which stays with its line; the last line
// has no line end, so a text that ends in one ends in an empty line, and an
// empty text is one empty line. The lines joined are the text.
//
// A source does not change once made; any thread may read it. A CLineText
// is a value: one thread at a time per object.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cstring.h"

namespace plat {

class ILineSource {
public:
    virtual ~ILineSource() = default;
    // At least 1.
    virtual std::size_t LineCount() const = 0;
    // Bytes of the whole text.
    virtual std::size_t Length() const = 0;
    // Bytes of the longest line without its line end.
    virtual std::size_t WidestLine() const = 0;
    // Line `index` (below LineCount()) with its line end, in code page 936.
    // It may be made in `scratch`, and is valid while `scratch` is unchanged.
    virtual std::string_view Line(std::size_t index, std::string& scratch) const = 0;
};

class CLineText {
public:
    // The empty text.
    CLineText() = default;
    // A copy of `text`, its lines found in O(n).
    CLineText(std::string_view text);  // NOLINT: implicit like CString's
    CLineText(const char* text) : CLineText(std::string_view(text ? text : "")) {}  // NOLINT
    explicit CLineText(std::shared_ptr<const ILineSource> source) : m_source(std::move(source)) {}

    const ILineSource& Source() const;
    std::size_t LineCount() const { return Source().LineCount(); }
    std::size_t Length() const { return Source().Length(); }
    // The whole text, built in O(n).
    CString Whole() const;

    // The same source (or both empty): no text is compared.
    friend bool operator==(const CLineText& a, const CLineText& b) { return a.m_source == b.m_source; }

private:
    std::shared_ptr<const ILineSource> m_source;  // null: the empty text
};

}  // namespace plat
