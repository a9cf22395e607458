// The operator's keys on the terminal the program reads: each key as it is
// pressed, without echo and without waiting for Enter, while Ctrl-C and
// Ctrl-Z still send their signals. A barcode scanner types like a keyboard
// and ends with Enter; KeyLine puts such a line together.
//
// Threads: a TerminalKeys by the one thread that made it (it owns the
// terminal's mode); KeyLine is plain data, by whichever thread holds it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct termios;

namespace plat {

// Standard input's descriptor (STDIN_FILENO).
inline constexpr int kStandardInputFd = 0;
// The most bytes one Take reads; the rest waits for the next.
inline constexpr std::size_t kMostKeyBytesPerTake = 4096;
// The longest line KeyLine keeps, in bytes; characters past it are dropped.
inline constexpr std::size_t kMostKeyLineBytes = 256;

struct Key {
    enum class Kind {
        Character,  // `text`: one character, UTF-8
        Enter,      // Return or Enter (a carriage return or a line feed)
        Backspace,  // Backspace or Delete (DEL or BS)
        Escape,     // the Escape key by itself
    };
    Kind kind = Kind::Character;
    std::string text;

    // A character key that typed `c`.
    bool Is(char c) const { return kind == Kind::Character && text.size() == 1 && text[0] == c; }
    bool operator==(const Key&) const = default;
};

// While it lives, the terminal on `fd` gives each key at once (no
// canonical mode) and shows none (no echo); its signals stay (ISIG), so
// that Ctrl-C still raises SIGINT. The destructor puts back the settings it
// found, and nothing else does. On a descriptor that is no terminal, or a
// terminal whose foreground is another process group (a job in the
// background, which would be stopped for changing it), it changes nothing
// and is not Active.
class TerminalKeys {
public:
    explicit TerminalKeys(int fd = kStandardInputFd);
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // The terminal's mode is set: keys can come.
    bool Active() const { return active_; }
    // The descriptor to poll for POLLIN; -1 when not Active or Ended (poll
    // skips it).
    int Fd() const { return active_ && !ended_ ? fd_ : -1; }
    // The keys waiting, without blocking; none when not Active. Escape
    // sequences (arrow and function keys) are taken and dropped, also when
    // one arrives in pieces; other control characters are dropped too.
    std::vector<Key> Take();
    // The terminal hung up: no key comes any more.
    bool Ended() const { return ended_; }
    // The errno value of the call that failed (reading or setting the
    // terminal's mode); 0: none did.
    int Error() const { return error_; }

private:
    void Decode(unsigned char byte, std::vector<Key>& keys);

    int fd_;
    bool active_ = false;
    bool ended_ = false;
    int error_ = 0;
    std::unique_ptr<termios> found_;  // the settings the destructor puts back

    // Decoding, kept between reads: a character or an escape sequence may
    // come in pieces.
    enum class Escape {
        None,
        Started,  // ESC came
        Csi,      // ESC [: parameters up to a final byte
        Ss3,      // ESC O: one more byte
    };
    Escape escape_ = Escape::None;
    std::string pending_;            // the bytes of a character so far
    std::size_t pendingLength_ = 0;  // the bytes it has in all
};

// A line typed or scanned key by key: characters add to it, Backspace
// takes its last character back (a whole UTF-8 character), Escape empties
// it, Enter finishes it.
class KeyLine {
public:
    // The line that `key` finished (an Enter after some characters); the
    // line starts again empty. Nothing while it goes on, nor for an Enter
    // with nothing typed (a scanner's CR LF ends one line, not two).
    std::optional<std::string> Feed(const Key& key);
    // What is typed so far.
    const std::string& Text() const { return text_; }
    void Clear() { text_.clear(); }

private:
    std::string text_;
};

}  // namespace plat
