/*
 * Runs real child programs, mostly short shell scripts, through ChildProcesses and checks the
 * lines they print, their exit results and how they are ended. Start or Shell gives a child's
 * index, PumpLines collects output from all children into one list, and Wait is asked for the
 * result once the streams have ended. The terminal tests then put standard output and error on a
 * pipe or a pseudo-terminal and ask what the platform code sees there. Those tests change state of
 * the whole process, the standard descriptors and COLUMNS, so each change is undone when its scope
 * or test ends.
 */
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/posix/termination_signals.h"
#include "platform/posix/unique_fd.h"
#include "platform/terminal.h"

namespace plat::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Bound on waits that must end for the test to pass at all.
constexpr milliseconds kSafetyWait{10000};
// PumpLines looks at the clock only between Pump calls, so this step is also about how far it can
// overrun its bound.
constexpr int kPumpStepMs = 100;

// One delivered line with its own copy of the text, so that whole sequences can be compared with
// ==.
struct Line {
    int index;
    ChildStream stream;
    std::string text;
    bool operator==(const Line&) const = default;
};

// GoogleTest uses this to print the lines of a failed comparison.
std::ostream& operator<<(std::ostream& os, const Line& line) {
    return os << line.index << (line.stream == ChildStream::Out ? " out " : " err ") << '"'
              << line.text << '"';
}

std::int64_t MsSince(steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// A failed start is reported but does not end the test; the caller then holds a negative index.
// The message reads argv[0], so argv must not be empty here.
int Start(ChildProcesses& children, const std::vector<std::string>& argv) {
    int error = 0;
    const int index = children.Start(argv, &error);
    EXPECT_GE(index, 0) << argv[0] << ": errno " << error;
    return index;
}

// The shell is named by its full path because Start does no PATH search.
int Shell(ChildProcesses& children, const std::string& script) {
    return Start(children, {"/bin/sh", "-c", script});
}

// Pumps into `lines` until every stream has ended or `stop` returns true
// for a line; false when kSafetyWait passes first.
bool PumpLines(ChildProcesses& children, std::vector<Line>& lines,
               const std::function<bool(const Line&)>& stop = nullptr) {
    const auto start = steady_clock::now();
    bool stopped = false;
    while (!stopped && MsSince(start) < kSafetyWait.count()) {
        const bool more =
            children.Pump(kPumpStepMs, [&](int index, ChildStream stream, std::string_view text) {
                // The view is copied, since the list outlives the callback.
                lines.push_back(Line{index, stream, std::string(text)});
                // This only raises a flag: lines that the same Pump call still delivers are added
                // as well. `stop` is called for every line, so it can also serve as a hook that
                // acts on each line and returns false.
                if (stop && stop(lines.back())) stopped = true;
            });
        // Pump returns false once no stream is open any more, which counts as success even if
        // `stop` never matched.
        if (!more) return true;
    }
    return stopped;
}

// Keeps the order within one stream. Tests compare stream by stream because the order between
// output and error is not fixed.
std::vector<std::string> Texts(const std::vector<Line>& lines, int index, ChildStream stream) {
    std::vector<std::string> texts;
    for (const Line& line : lines) {
        if (line.index == index && line.stream == stream) texts.push_back(line.text);
    }
    return texts;
}

TEST(ChildProcessesTest, LinesOfEachStreamComeInOrderAndTheLastNeedsNoNewline) {
    ChildProcesses children;
    // The doubled backslashes leave \n for the shell's printf. The empty line between "three" and
    // "four" must arrive as an empty text, and "four" and "six" end without a newline.
    const int index = Shell(children,
                            "echo one; echo two >&2; printf 'three\\n\\nfour'; "
                            "printf 'five\\nsix' >&2");
    std::vector<Line> lines;
    ASSERT_TRUE(PumpLines(children, lines));
    EXPECT_EQ(Texts(lines, index, ChildStream::Out),
              (std::vector<std::string>{"one", "three", "", "four"}));
    EXPECT_EQ(Texts(lines, index, ChildStream::Err),
              (std::vector<std::string>{"two", "five", "six"}));
    // After the end, a further Pump still says false and delivers nothing.
    EXPECT_FALSE(children.Pump(0, [](int, ChildStream, std::string_view) { ADD_FAILURE(); }));
    EXPECT_EQ(children.Wait(index), 0);
}

// Each child waits for a line of the other, so the order is fixed and comes
// only when Pump serves both while neither has ended.
TEST(ChildProcessesTest, TwoChildrenTakeTurns) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/child_processes_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir(pattern);
    // Shell code that polls until a file of that name exists in the folder.
    const auto waitFor = [&](const char* name) {
        return "until [ -e " + (dir / name).string() + " ]; do sleep 0.01; done; ";
    };
    ChildProcesses children;
    Shell(children, "echo a1; " + waitFor("b1") + "echo a2");
    Shell(children, waitFor("a1") + "echo b1");
    std::vector<Line> lines;
    // Each line received creates the file of that name, which releases the child waiting for it:
    // a1 lets the second child print b1, and b1 lets the first print a2. The hook always returns
    // false, so pumping goes on until both have ended.
    EXPECT_TRUE(PumpLines(children, lines, [&](const Line& line) {
        std::FILE* mark = std::fopen((dir / line.text).c_str(), "w");
        if (mark != nullptr) std::fclose(mark);
        return false;
    }));
    EXPECT_EQ(lines, (std::vector<Line>{{0, ChildStream::Out, "a1"},
                                        {1, ChildStream::Out, "b1"},
                                        {0, ChildStream::Out, "a2"}}));
    fs::remove_all(dir);
}

TEST(ChildProcessesTest, LongLinesComeInPiecesOfTheLimit) {
    constexpr std::size_t kLimit = kLongestChildLineBytes;
    struct Case {
        std::size_t length;
        std::vector<std::size_t> pieces;
    };
    // A line of exactly the limit must give one piece with no empty one behind it; one byte more
    // gives a second piece of length 1.
    const Case cases[] = {
        {kLimit, {kLimit}},
        {kLimit + 1, {kLimit, 1}},
        {2 * kLimit + 5, {kLimit, kLimit, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ChildProcesses children;
        // Zero bytes turned into x make a line of the exact length. "after" shows that the next
        // line starts afresh once the long one is done.
        Shell(children,
              "head -c " + std::to_string(c.length) + " /dev/zero | tr '\\0' x; echo; echo after");
        std::vector<Line> lines;
        ASSERT_TRUE(PumpLines(children, lines));
        std::vector<std::size_t> pieces;
        for (const std::string& text : Texts(lines, 0, ChildStream::Out)) {
            pieces.push_back(text.size());
            if (text != "after") {
                EXPECT_EQ(text.find_first_not_of('x'), std::string::npos);
            }
        }
        // The marker line adds a last length of 5, so the first row expects kLimit and then 5.
        std::vector<std::size_t> expected = c.pieces;
        expected.push_back(std::string("after").size());
        EXPECT_EQ(pieces, expected);
    }
}

TEST(ChildProcessesTest, WaitGivesTheExitCodeOr128PlusTheSignal) {
    struct Case {
        const char* script;
        int result;
    };
    // $$ is the shell's own pid, so the last two scripts kill themselves: 128 + 15 = 143 for
    // SIGTERM and 128 + 9 = 137 for SIGKILL.
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL},
    };
    ChildProcesses children;
    // All run side by side. Indices are given in starting order, so child i belongs to cases[i]
    // below.
    for (const Case& c : cases) Shell(children, c.script);
    ASSERT_EQ(children.Count(), static_cast<int>(std::size(cases)));
    std::vector<Line> lines;
    ASSERT_TRUE(PumpLines(children, lines));
    for (int i = 0; i < children.Count(); ++i) {
        SCOPED_TRACE(cases[i].script);
        EXPECT_EQ(children.Wait(i), cases[i].result);
        EXPECT_EQ(children.Wait(i), cases[i].result);  // reaped already
    }
    // The count is one past the last index, so no child has it.
    EXPECT_EQ(children.Wait(children.Count()), -1);
}

// The parent's way of keeping SIGINT away, taken for the test's span.
class ParentSigint {
public:
    // Default changes nothing and is the case to compare with.
    enum Kind { Default, Blocked, Ignored };
    explicit ParentSigint(Kind kind) {
        if (kind == Blocked) {
            EXPECT_EQ(signals_.Block(), 0);
        }
        if (kind == Ignored) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            // Must hold a value before the call, because sigaction writes the old disposition into
            // it. The destructor restores only when it is filled.
            previous_.emplace();
            EXPECT_EQ(::sigaction(SIGINT, &ignore, &*previous_), 0);
        }
    }
    ~ParentSigint() {
        if (previous_) ::sigaction(SIGINT, &*previous_, nullptr);
    }

private:
    posix::TerminationSignals signals_;
    std::optional<struct sigaction> previous_;
};

// The child would outlive SIGINT if it kept the parent's mask or
// disposition: its pipes would then stay open until the safety bound.
TEST(ChildProcessesTest, SignalAllEndsChildrenWhateverTheParentDoesWithTheSignal) {
    const ParentSigint::Kind kinds[] = {ParentSigint::Default, ParentSigint::Blocked,
                                        ParentSigint::Ignored};
    for (const ParentSigint::Kind kind : kinds) {
        SCOPED_TRACE(kind);
        // Made before the children, so the child starts under it, and destroyed after them.
        ParentSigint parent(kind);
        ChildProcesses children;
        const int index = Start(children, {"/bin/sleep", "30"});
        ASSERT_GE(index, 0);

        constexpr int kQuietMs = 50;
        const auto start = steady_clock::now();
        // True means that streams are still open. With a silent child the call must also last its
        // full timeout instead of returning early.
        EXPECT_TRUE(
            children.Pump(kQuietMs, [](int, ChildStream, std::string_view) { ADD_FAILURE(); }));
        EXPECT_GE(MsSince(start), kQuietMs);

        children.SignalAll(SIGINT);
        std::vector<Line> lines;
        // When SIGINT did not work, SIGKILL ends the child so that Wait below need not last until
        // the sleep is over. The result then differs from 128 + SIGINT, and the test fails there
        // too.
        if (!PumpLines(children, lines)) {
            ADD_FAILURE() << "the child outlived SIGINT";
            children.SignalAll(SIGKILL);
        }
        EXPECT_EQ(children.Wait(index), 128 + SIGINT);
        EXPECT_TRUE(lines.empty());
    }
}

TEST(ChildProcessesTest, StartFailuresGiveTheErrnoValue) {
    struct Case {
        std::vector<std::string> argv;
        int error;
    };
    // "/" exists but is a folder, which exec refuses with EACCES; an empty argv names no program
    // at all.
    const Case cases[] = {
        {{"/nonexistent/program"}, ENOENT},
        {{"sh", "-c", "exit 0"}, ENOENT},  // no PATH search
        {{"/"}, EACCES},
        {{}, EINVAL},
    };
    ChildProcesses children;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "(none)" : c.argv[0]);
        int error = 0;
        EXPECT_EQ(children.Start(c.argv, &error), -1);
        EXPECT_EQ(error, c.error);
    }
    // Failed starts use up no index, so the first child that does start gets 0.
    EXPECT_EQ(children.Count(), 0);
    EXPECT_EQ(Shell(children, "exit 0"), 0);
}

// The program starts itself again: the way a test or a tool runs a copy.
TEST(ChildProcessesTest, CurrentExecutablePathStartsThisProgram) {
    const std::string self = CurrentExecutablePath();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(fs::path(self).is_absolute());
    ChildProcesses children;
    // Listing runs no test, so the copy does not start further copies. The filter must match one
    // test only: another ChildProcessesTest whose name begins with Start would change the two last
    // lines compared below.
    const int index =
        Start(children, {self, "--gtest_list_tests", "--gtest_filter=ChildProcessesTest.Start*"});
    std::vector<Line> lines;
    ASSERT_TRUE(PumpLines(children, lines));
    // gtest_main may put a line of its own first.
    const std::vector<std::string> out = Texts(lines, index, ChildStream::Out);
    // Fatal, because the comparison steps back two from the end.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(
        std::vector<std::string>(out.end() - 2, out.end()),
        (std::vector<std::string>{"ChildProcessesTest.", "  StartFailuresGiveTheErrnoValue"}));
    EXPECT_EQ(children.Wait(index), 0);
}

// A child that ends on SIGTERM goes at once; one that ignores it lasts the
// grace period and then gets SIGKILL. Neither is left as a zombie.
TEST(ChildProcessesTest, DestructorEndsAndReapsEveryChild) {
    struct Case {
        const char* script;
        bool outlivesTerm;
    };
    // exec keeps the pid, so the number printed is also that of the sleep. An ignored signal stays
    // ignored across exec, and the trap is set before the echo, so once the line has arrived
    // SIGTERM is already without effect.
    const Case cases[] = {
        {"echo $$; exec sleep 60", false},
        {"trap '' TERM; echo $$; exec sleep 60", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Both live outside the block because they are needed after the destructor has run at its
        // end.
        pid_t pid = 0;
        auto start = steady_clock::now();
        {
            ChildProcesses children;
            Shell(children, c.script);
            std::vector<Line> lines;
            ASSERT_TRUE(PumpLines(children, lines, [](const Line&) { return true; }));
            ASSERT_EQ(lines.size(), 1u);
            pid = static_cast<pid_t>(std::stol(lines[0].text));
            // Taken again as the last step before the destructor, so that starting the shell does
            // not count.
            start = steady_clock::now();
        }
        const std::int64_t ms = MsSince(start);
        if (c.outlivesTerm) {
            EXPECT_GE(ms, kChildGracePeriodMs);
            EXPECT_LT(ms, kChildGracePeriodMs + kSafetyWait.count());  // not the sleep's end
        } else {
            EXPECT_LT(ms, kChildGracePeriodMs);
        }
        // -1 with ECHILD says that this pid is no longer a child of ours. A zombie would give its
        // pid here, and a child still running would give 0.
        const pid_t waited = ::waitpid(pid, nullptr, WNOHANG);
        // Saved at once, since the checks below may change errno.
        const int error = errno;
        EXPECT_EQ(waited, -1);
        EXPECT_EQ(error, ECHILD);
    }
}

// Standard output or error on a descriptor of the test's choosing, for the
// span of the object.
class StandardStreamOn {
public:
    // The copy keeps the old target open while dup2 replaces the descriptor. Flushing first sends
    // text still buffered to the old target and not to the test's.
    StandardStreamOn(int stream, int fd) : stream_(stream), saved_(::dup(stream)) {
        std::fflush(nullptr);
        EXPECT_GE(::dup2(fd, stream), 0);
    }
    ~StandardStreamOn() {
        // Text written during the span must leave before the descriptor is switched back.
        std::fflush(nullptr);
        ::dup2(saved_.get(), stream_);
    }
    // A copy would restore the stream a second time.
    StandardStreamOn(const StandardStreamOn&) = delete;
    StandardStreamOn& operator=(const StandardStreamOn&) = delete;

private:
    int stream_;
    posix::UniqueFd saved_;
};

// Gives each test a pipe, which is no terminal, and a pseudo-terminal pair, which is one, and puts
// COLUMNS back afterwards.
class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        pipeRead_ = posix::UniqueFd(fds[0]);
        pipeWrite_ = posix::UniqueFd(fds[1]);
        master_ = posix::UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(master_.valid());
        // The slave can be opened only after the master has been granted and unlocked.
        ASSERT_EQ(::grantpt(master_.get()), 0);
        ASSERT_EQ(::unlockpt(master_.get()), 0);
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test program.
        slave_ = posix::UniqueFd(::open(::ptsname(master_.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(slave_.valid());
        // Copied into a string, because a later setenv may invalidate the pointer. Left empty when
        // the variable was not set, so that TearDown removes it again.
        if (const char* columns = ::getenv("COLUMNS")) savedColumns_ = columns;
    }
    void TearDown() override {
        if (savedColumns_) {
            ::setenv("COLUMNS", savedColumns_->c_str(), 1);
        } else {
            ::unsetenv("COLUMNS");
        }
    }

    static void SetColumns(const char* columns) {
        if (columns != nullptr) {
            ::setenv("COLUMNS", columns, 1);
        } else {
            ::unsetenv("COLUMNS");
        }
    }

    // Not read from, but held open: a write to a pipe without a reader would raise SIGPIPE.
    posix::UniqueFd pipeRead_;
    posix::UniqueFd pipeWrite_;
    posix::UniqueFd master_;
    posix::UniqueFd slave_;
    std::optional<std::string> savedColumns_;
};

TEST_F(TerminalTest, EachStreamIsATerminalOnlyOnATerminal) {
    // Each starts as the opposite of what is expected. The checks wait until the streams are back,
    // since failure messages printed inside the block would go to the pipe or pseudo-terminal.
    bool outOnTerminal = false;
    bool errOnPipe = true;
    {
        StandardStreamOn out(STDOUT_FILENO, slave_.get());
        StandardStreamOn err(STDERR_FILENO, pipeWrite_.get());
        outOnTerminal = StandardOutputIsTerminal();
        errOnPipe = StandardErrorIsTerminal();
    }
    EXPECT_TRUE(outOnTerminal);
    EXPECT_FALSE(errOnPipe);

    // The same with the streams swapped, so that an answer taken from the wrong stream shows.
    bool outOnPipe = true;
    bool errOnTerminal = false;
    {
        StandardStreamOn out(STDOUT_FILENO, pipeWrite_.get());
        StandardStreamOn err(STDERR_FILENO, slave_.get());
        outOnPipe = StandardOutputIsTerminal();
        errOnTerminal = StandardErrorIsTerminal();
    }
    EXPECT_FALSE(outOnPipe);
    EXPECT_TRUE(errOnTerminal);
}

// The terminal's own width wins; COLUMNS counts only when it is a positive
// number and the terminal tells none (a pipe, or a size never set).
TEST_F(TerminalTest, ColumnsComeFromTheTerminalThenTheEnvironmentThenTheDefault) {
    constexpr unsigned short kWidth = 100;
    struct Case {
        bool onTerminal;
        unsigned short width;  // the terminal's, 0: never set
        const char* columns;   // nullptr: not in the environment
        int expected;
    };
    // The first row sets both sources to different values to show which wins. "12x" starts with a
    // number but is not one, so it falls back to the default like "0" and the empty text.
    const Case cases[] = {
        {true, kWidth, "132", kWidth},
        {true, 0, "132", 132},
        {false, 0, "132", 132},
        {false, 0, nullptr, kDefaultTerminalColumns},
        {false, 0, "0", kDefaultTerminalColumns},
        {false, 0, "12x", kDefaultTerminalColumns},
        {false, 0, "", kDefaultTerminalColumns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onTerminal << " " << c.width << " "
                                        << (c.columns ? c.columns : "(unset)"));
        // Rows come first in winsize, so the width is the second field.
        const winsize size{0, c.width, 0, 0};
        // Both ends share one size, so setting it on the master is seen through the slave. It is
        // set in every row, which also clears the 100 left by the first.
        ASSERT_EQ(::ioctl(master_.get(), TIOCSWINSZ, &size), 0);
        SetColumns(c.columns);
        int columns = 0;
        {
            // Only standard output is moved; the width is read inside the block and checked after
            // the stream is back.
            StandardStreamOn out(STDOUT_FILENO, c.onTerminal ? slave_.get() : pipeWrite_.get());
            columns = TerminalColumns();
        }
        EXPECT_EQ(columns, c.expected);
    }
}

}  // namespace
}  // namespace plat::test
