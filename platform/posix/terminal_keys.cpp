#include "platform/terminal_keys.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace plat {
namespace {

static_assert(kStandardInputFd == STDIN_FILENO);

constexpr std::size_t kKeyReadBytes = 256;  // read at a time

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kFirstNonAscii = 0x80;
// An escape sequence's parameters and intermediates, and its final byte.
constexpr unsigned char kFirstFinal = 0x40;
constexpr unsigned char kLastFinal = 0x7E;

// A terminal that is the controlling one of another process group's job in
// the foreground: changing its mode from here would stop this process
// (SIGTTOU). A terminal that is no controlling one of ours has no
// foreground to ask about, and is ours to change.
bool InBackground(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground >= 0 && foreground != ::getpgrp();
}

bool Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes of the UTF-8 character that `lead` starts; 0: it starts none.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

Key Special(Key::Kind kind) { return Key{kind, {}}; }

}  // namespace

TerminalKeys::TerminalKeys(int fd) : fd_(fd) {
    if (::isatty(fd) != 1 || InBackground(fd)) return;
    termios found{};
    if (::tcgetattr(fd, &found) != 0) {
        error_ = errno;
        return;
    }
    termios keys = found;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // A read returns what is there at once, nothing when nothing is.
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &keys) != 0) {
        error_ = errno;
        return;
    }
    found_ = std::make_unique<termios>(found);
    active_ = true;
}

TerminalKeys::~TerminalKeys() {
    // A job sent to the background meanwhile leaves the terminal to the
    // shell, which took it back with its own settings.
    if (!active_ || InBackground(fd_)) return;
    while (::tcsetattr(fd_, TCSANOW, found_.get()) != 0 && errno == EINTR) {
    }
}

std::vector<Key> TerminalKeys::Take() {
    std::vector<Key> keys;
    if (!active_ || ended_) return keys;
    bool drained = false;  // nothing more waits
    std::size_t taken = 0;
    unsigned char buffer[kKeyReadBytes];
    while (taken < kMostKeyBytesPerTake) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            break;
        }
        if (ready == 0) {
            drained = true;
            break;
        }
        if ((p.revents & POLLIN) == 0) {
            ended_ = true;  // POLLHUP, POLLERR or POLLNVAL alone
            break;
        }
        const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, kMostKeyBytesPerTake - taken));
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                drained = true;
                break;
            }
            error_ = error;
            ended_ = error == EIO;  // the terminal hung up
            break;
        }
        if (n == 0) {
            ended_ = true;  // readable with nothing to read: the end
            break;
        }
        for (ssize_t i = 0; i < n; ++i) Decode(buffer[i], keys);
        taken += static_cast<std::size_t>(n);
    }
    // A terminal sends an escape sequence in one piece: an ESC with nothing
    // after it is the Escape key.
    if (drained && escape_ == Escape::Started) {
        keys.push_back(Special(Key::Kind::Escape));
        escape_ = Escape::None;
    }
    return keys;
}

void TerminalKeys::Decode(unsigned char byte, std::vector<Key>& keys) {
    switch (escape_) {
    case Escape::Started:
        // ESC ESC: the first one leads an Alt-modified sequence.
        if (byte == '[') escape_ = Escape::Csi;
        else if (byte == 'O') escape_ = Escape::Ss3;
        else if (byte != kEscape) escape_ = Escape::None;  // Alt and a key: dropped with it
        return;
    case Escape::Ss3: escape_ = Escape::None; return;
    case Escape::Csi:
        if (byte >= kFirstFinal && byte <= kLastFinal) escape_ = Escape::None;
        if (byte >= kFirstPrintable) return;
        escape_ = Escape::None;  // a control character cuts the sequence short and counts by itself
        break;
    case Escape::None: break;
    }
    if (!pending_.empty()) {
        if (Continuation(byte)) {
            pending_.push_back(static_cast<char>(byte));
            if (pending_.size() == pendingLength_) {
                keys.push_back(Key{Key::Kind::Character, pending_});
                pending_.clear();
            }
            return;
        }
        pending_.clear();  // a broken character is dropped; this byte starts afresh
    }
    if (byte == kEscape) escape_ = Escape::Started;
    else if (byte == '\r' || byte == '\n') keys.push_back(Special(Key::Kind::Enter));
    else if (byte == kDelete || byte == kBackspace) keys.push_back(Special(Key::Kind::Backspace));
    else if (byte < kFirstPrintable) return;
    else if (byte < kFirstNonAscii) keys.push_back(Key{Key::Kind::Character, std::string(1, static_cast<char>(byte))});
    else if (const std::size_t length = SequenceLength(byte); length > 0) {
        pending_.assign(1, static_cast<char>(byte));
        pendingLength_ = length;
    }
}

std::optional<std::string> KeyLine::Feed(const Key& key) {
    switch (key.kind) {
    case Key::Kind::Character:
        if (text_.size() + key.text.size() <= kMostKeyLineBytes) text_ += key.text;
        return std::nullopt;
    case Key::Kind::Backspace:
        // The continuation bytes of the last character, then its lead.
        while (!text_.empty() && Continuation(static_cast<unsigned char>(text_.back()))) text_.pop_back();
        if (!text_.empty()) text_.pop_back();
        return std::nullopt;
    case Key::Kind::Escape: text_.clear(); return std::nullopt;
    case Key::Kind::Enter: break;
    }
    if (text_.empty()) return std::nullopt;
    return std::exchange(text_, {});
}

}  // namespace plat
