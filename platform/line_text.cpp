/*
 * Splits a string it holds into lines by recording each start offset once, so a line is later cut
 * as a view between two neighbouring starts, without copying. CLineText shares such a source by
 * pointer, and Whole() joins the lines again.
 */
#include "platform/line_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat {
namespace {

// A text held whole, with the start of each line.
class StringLines final : public ILineSource {
public:
    explicit StringLines(std::string_view text) : m_text(text) {
        m_starts.push_back(0);
        const char* const begin = m_text.data();
        const char* const end = begin + m_text.size();
        const char* line = begin;
        while (const void* found = std::memchr(line, '\n', static_cast<std::size_t>(end - line))) {
            const char* lf = static_cast<const char*>(found);
            // A "\r" before the "\n" is left out of the width only, the line itself keeps it:
            // "ab\r\nc" gives starts 0 and 4 and a widest line of 2.
            const std::size_t bytes = static_cast<std::size_t>(lf - line) - (lf > line && lf[-1] == '\r' ? 1 : 0);
            m_widest = std::max(m_widest, bytes);
            line = lf + 1;
            m_starts.push_back(static_cast<std::size_t>(line - begin));
        }
        m_widest = std::max(m_widest, static_cast<std::size_t>(end - line));
    }

    std::size_t LineCount() const override { return m_starts.size(); }
    std::size_t Length() const override { return m_text.size(); }
    std::size_t WidestLine() const override { return m_widest; }
    std::string_view Line(std::size_t index, std::string&) const override {
        const std::size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_text.size();
        return std::string_view(m_text).substr(m_starts[index], end - m_starts[index]);
    }

private:
    std::string m_text;
    std::vector<std::size_t> m_starts;
    std::size_t m_widest = 0;
};

}  // namespace

CLineText::CLineText(std::string_view text) : m_source(std::make_shared<StringLines>(text)) {}

const ILineSource& CLineText::Source() const {
    // Stands in for a null source, so even a default-made CLineText has one empty line.
    static const StringLines empty{std::string_view()};
    return m_source ? *m_source : empty;
}

CString CLineText::Whole() const {
    const ILineSource& source = Source();
    std::string text;
    text.reserve(source.Length());
    std::string scratch;
    // Each view is appended before the next call may overwrite `scratch`.
    for (std::size_t i = 0; i < source.LineCount(); ++i) text += source.Line(i, scratch);
    return CString(std::move(text));
}

}  // namespace plat
