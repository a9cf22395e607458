// A group of child programs whose standard output and error the parent reads
// line by line, and the path of the running program (to start it again as
// a child).
//
// Threads: all calls on the thread that owns the ChildProcesses; onLine is
// called on that thread, from within Pump.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class ChildStream { Out, Err };

// A line longer than this is handed over in pieces of this many bytes.
constexpr std::size_t kLongestChildLineBytes = 64 * 1024;
// How long the destructor lets SIGTERM work before it sends SIGKILL.
constexpr int kChildGracePeriodMs = 2000;

class ChildProcesses {
public:
    ChildProcesses();
    // Closes every pipe, sends SIGTERM to every child not yet reaped, gives
    // them kChildGracePeriodMs, then sends SIGKILL and reaps them all.
    ~ChildProcesses();
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Starts argv[0] (a path; no PATH search) with `argv` and the parent's
    // environment, to which kParentPidVariable is added. Stdin reads
    // /dev/null, stdout and stderr each go into a pipe of their own. The
    // child starts with no signal blocked and every signal at its default
    // action, whatever the parent has blocked or ignored, in a process group
    // of its own (the terminal's Ctrl-C and hang-up reach the parent alone;
    // SignalAll passes signals on). The child's index (0, 1, ... in the
    // order started), or -1 with the errno value in *error.
    int Start(const std::vector<std::string>& argv, int* error);

    // Waits up to `timeoutMs` (-1: no bound) for output of any child and
    // hands each complete line, without its '\n', to onLine(index, stream,
    // line); the last piece of a stream is handed over when the stream ends,
    // '\n' or not. A stream that ends is closed at once. False once every
    // stream of every child has ended: nothing more can come. onLine must
    // not call Pump.
    bool Pump(int timeoutMs, const std::function<void(int, ChildStream, std::string_view)>& onLine);

    // The pipes still open, for a caller's own poll: once one is readable,
    // Pump(0) reads it. They stay valid until the next Pump.
    std::vector<int> OutputFds() const;

    // Sends `signal` to every child not yet reaped.
    void SignalAll(int signal);

    // Waits until the child ends and reaps it: its exit code, or 128 + the
    // signal number when a signal ended it; the same again for a child
    // already reaped. -1 for an index that is none, and for a child the
    // system reaped itself (SIGCHLD ignored). A child blocks once its pipes
    // are full, so Pump its output until it ends before waiting.
    int Wait(int index);

    int Count() const;

private:
    struct Child;

    // Whether every child was reaped within `ms`.
    bool ReapAllWithin(int ms);
    bool AnyOutputOpen() const;

    std::vector<std::unique_ptr<Child>> children_;
};

// The variable that tells a child which process started it (its decimal
// pid), so that it can end when that process ends (EndWithParent).
inline constexpr char kParentPidVariable[] = "QUELB_PARENT_PID";

// For a program that ChildProcesses may have started: when its environment
// names the parent, removes the variable and asks the kernel for SIGHUP
// when the parent ends, whatever ends it (SIGKILL too), so that the child
// ends as a closed terminal ends it. False when the named parent has
// already gone; true otherwise (also when no parent is named). Call it
// first thing in main, on the main thread. (The kernel sends the signal
// when the parent's thread that started the child ends: start children that
// use this from a thread that lives as long as they should.)
bool EndWithParent();

// The path of the running program (/proc/self/exe resolved), empty when it
// cannot be read.
std::string CurrentExecutablePath();

}  // namespace plat
