// The operator's keys on a pseudo-terminal standing in for the one the
// station runs on: its mode while the keys are read and after, the keys
// typed on the far side, and the line a scanner types.
#include "platform/terminal_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "tests/support/pty.h"

namespace plat {
namespace {

using namespace std::chrono_literals;
using Kind = Key::Kind;

constexpr auto kSafetyWait = 5s;  // for keys that must come for the test to pass
constexpr int kQuietMs = 100;     // for keys or echo that must not come

Key Char(const std::string& text) { return Key{Kind::Character, text}; }
const Key kEnter{Kind::Enter, {}};
const Key kBackspace{Kind::Backspace, {}};
const Key kEscape{Kind::Escape, {}};

// Keys written the short way: \b Backspace, \n Enter, \x1b Escape, and any
// other character, UTF-8, itself.
std::vector<Key> Keys(const std::string& typed) {
    std::vector<Key> keys;
    for (std::size_t at = 0; at < typed.size();) {
        const unsigned char lead = static_cast<unsigned char>(typed[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead == '\b') keys.push_back(kBackspace);
        else if (lead == '\n') keys.push_back(kEnter);
        else if (lead == 0x1B) keys.push_back(kEscape);
        else keys.push_back(Char(typed.substr(at, length)));
        at += length;
    }
    return keys;
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The slave end of a pseudo-terminal as an operator's terminal: line by
// line, with echo and signals, as a shell leaves it.
class TerminalKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.Ok());
        slave_ = posix::UniqueFd(::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(slave_.valid()) << "errno " << errno;
        termios t{};
        ASSERT_EQ(::tcgetattr(slave_.get(), &t), 0);
        t.c_iflag |= ICRNL;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ASSERT_EQ(::tcsetattr(slave_.get(), TCSANOW, &t), 0);
        ASSERT_EQ(::tcgetattr(slave_.get(), &cooked_), 0);
    }

    termios Now() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(slave_.get(), &t), 0);
        return t;
    }

    void Type(const std::string& bytes) {
        ASSERT_TRUE(pty_.Send(std::vector<unsigned char>(bytes.begin(), bytes.end())));
    }

    // Until what was typed can be read.
    static bool Readable(const TerminalKeys& keys) {
        pollfd p{keys.Fd(), POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kSafetyWait).count())) == 1;
    }

    // The keys taken until `count` have come (or kSafetyWait), then until
    // none comes for kQuietMs.
    static std::vector<Key> TakeKeys(TerminalKeys& keys, std::size_t count) {
        std::vector<Key> got;
        const auto deadline = std::chrono::steady_clock::now() + kSafetyWait;
        for (;;) {
            const bool enough = got.size() >= count;
            if (!enough && std::chrono::steady_clock::now() > deadline) break;
            pollfd p{keys.Fd(), POLLIN, 0};
            const int ready = ::poll(&p, 1, enough ? kQuietMs : 10);
            if (ready < 0) break;
            const std::vector<Key> now = keys.Take();
            got.insert(got.end(), now.begin(), now.end());
            if (enough && now.empty()) break;
        }
        return got;
    }

    quelb::testing::PseudoTerminal pty_;
    posix::UniqueFd slave_;
    termios cooked_{};
};

TEST_F(TerminalKeysTest, KeysComeOneByOneWithoutEchoWhileItLivesAndTheSettingsComeBackExactlyAfter) {
    {
        TerminalKeys keys(slave_.get());
        ASSERT_TRUE(keys.Active()) << "errno " << keys.Error();
        EXPECT_EQ(keys.Fd(), slave_.get());
        const termios mode = Now();
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_NE(mode.c_lflag & ISIG, 0u) << "Ctrl-C still raises SIGINT";
        EXPECT_EQ(mode.c_iflag, cooked_.c_iflag);
        EXPECT_EQ(mode.c_oflag, cooked_.c_oflag);
        EXPECT_EQ(mode.c_cflag, cooked_.c_cflag);

        Type("p");
        EXPECT_EQ(TakeKeys(keys, 1), Keys("p")) << "a key without Enter";
        EXPECT_TRUE(pty_.Receive(16, kQuietMs).empty()) << "no echo";
        EXPECT_TRUE(SameSettings(Now(), mode)) << "taking keys leaves the mode as it is";
    }
    EXPECT_TRUE(SameSettings(Now(), cooked_));
}

TEST_F(TerminalKeysTest, CharactersEnterAndBackspaceArriveAsTyped) {
    TerminalKeys keys(slave_.get());
    ASSERT_TRUE(keys.Active());
    // A scanner's serial number with its CR, the station's keys, Delete,
    // Backspace, and characters of two, three and four bytes.
    Type("SN0004\rpr?q7\x7f\x08\xc3\xa9\xe5\x8d\x95\xf0\x9f\x98\x80\n");
    EXPECT_EQ(TakeKeys(keys, 18), Keys("SN0004\npr?q7\b\b\xc3\xa9\xe5\x8d\x95\xf0\x9f\x98\x80\n"));
}

TEST_F(TerminalKeysTest, EscapeSequencesAreNoKeysEvenInPiecesAndEscapeAloneIsOne) {
    TerminalKeys keys(slave_.get());
    ASSERT_TRUE(keys.Active());
    // Up, Ctrl-Right, F1, Delete, Alt-x, Alt-Up; x and y between.
    Type("\x1b[Ax\x1b[1;5C\x1bOP\x1b[3~\x1bx\x1b\x1b[Ay");
    EXPECT_EQ(TakeKeys(keys, 2), Keys("xy"));
    Type("\x1b[1;");
    ASSERT_TRUE(Readable(keys));
    EXPECT_TRUE(TakeKeys(keys, 0).empty());
    Type("5Dz");
    EXPECT_EQ(TakeKeys(keys, 1), Keys("z")) << "the sequence's end, in the next read, is no key";
    Type("\x1b");
    EXPECT_EQ(TakeKeys(keys, 1), std::vector<Key>{kEscape});
    Type("w");
    EXPECT_EQ(TakeKeys(keys, 1), Keys("w")) << "the key after Escape is a key";
}

TEST_F(TerminalKeysTest, AHangUpEndsTheKeys) {
    TerminalKeys keys(slave_.get());
    ASSERT_TRUE(keys.Active());
    pty_.CloseMaster();
    const auto deadline = std::chrono::steady_clock::now() + kSafetyWait;
    while (!keys.Ended() && std::chrono::steady_clock::now() < deadline) {
        EXPECT_TRUE(keys.Take().empty());
        ::usleep(10 * 1000);
    }
    EXPECT_TRUE(keys.Ended());
    EXPECT_EQ(keys.Fd(), -1) << "nothing left to poll";
}

TEST(TerminalKeys, OnAPipeItChangesAndTakesNothing) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const posix::UniqueFd read(ends[0]);
    const posix::UniqueFd write(ends[1]);
    ASSERT_EQ(::write(write.get(), "p", 1), 1);
    {
        TerminalKeys keys(read.get());
        EXPECT_FALSE(keys.Active());
        EXPECT_EQ(keys.Fd(), -1);
        EXPECT_EQ(keys.Error(), 0);
        EXPECT_TRUE(keys.Take().empty());
    }
    char c = 0;
    EXPECT_EQ(::read(read.get(), &c, 1), 1);
    EXPECT_EQ(c, 'p') << "what waits stays for its reader";
}

TEST(KeyLine, EditsAndFinishesTheLineOnEnter) {
    struct Case {
        const char* what;
        std::string typed;
        std::vector<std::string> lines;  // finished, in order
        std::string left;                // typed after the last Enter
    };
    const std::vector<Case> cases = {
        {"a scanned serial number", "SN0004\n", {"SN0004"}, ""},
        {"Backspace takes back the last character", "SN00X\b4\n", {"SN004"}, ""},
        {"a character of three bytes goes whole", "\xc3\xa9\xe5\x8d\x95\b\n", {"\xc3\xa9"}, ""},
        {"and one of four", "a\xf0\x9f\x98\x80\b", {}, "a"},
        {"Backspace on nothing", "\b\bA\n", {"A"}, ""},
        {"an empty Enter finishes nothing (CR LF)", "A\n\n\nB\n", {"A", "B"}, ""},
        {"Escape empties the line", "abc\x1b" "d\n", {"d"}, ""},
        {"a line goes on after Enter", "A\nBC", {"A"}, "BC"},
    };
    for (const Case& c : cases) {
        KeyLine line;
        std::vector<std::string> finished;
        for (const Key& key : Keys(c.typed))
            if (std::optional<std::string> done = line.Feed(key)) finished.push_back(*done);
        EXPECT_EQ(finished, c.lines) << c.what;
        EXPECT_EQ(line.Text(), c.left) << c.what;
    }
    KeyLine line;
    for (std::size_t i = 0; i < kMostKeyLineBytes + 10; ++i) line.Feed(Char("x"));
    line.Feed(Char("\xc3\xa9"));
    EXPECT_EQ(line.Text(), std::string(kMostKeyLineBytes, 'x')) << "no more than the longest line";
}

}  // namespace
}  // namespace plat
