// What an edit of the real window takes from the keyboard, a paste or a
// drop: what plat::AcceptEditText takes, and besides, when the program has
// set a text past the limit, any edit that does not make it longer.
// Pure, any thread.
#pragma once

#include <QString>

#include <cstddef>

namespace plat::qt {

// `newText` is the whole text after the input, with the system's line ends.
bool TakesInput(const QString& newText, int limitBytes, std::size_t currentBytes);

// An edit whose input has a limit in code page 936 bytes (0: none).
// Thread: the user-interface thread.
class InputLimited {
public:
    virtual ~InputLimited() = default;
    void SetInputLimit(int bytes) { m_limit = bytes < 0 ? 0 : bytes; }
    int InputLimit() const { return m_limit; }
    // The length of the text now, kept by the window as the text changes;
    // set before the program sets a text, so that the new text counts as
    // valid to the edit.
    void SetCurrentBytes(std::size_t bytes) { m_currentBytes = bytes; }

protected:
    bool Takes(const QString& newText) const { return TakesInput(newText, m_limit, m_currentBytes); }

private:
    int m_limit = 0;
    std::size_t m_currentBytes = 0;
};

}  // namespace plat::qt
