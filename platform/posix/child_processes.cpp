#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/posix/deadline.h"
#include "platform/posix/unique_fd.h"

extern char** environ;

namespace plat {
namespace {

using posix::Clock;
using posix::Deadline;
using posix::UniqueFd;

constexpr int kSignalExitBase = 128;
constexpr std::size_t kReadChunkBytes = 64 * 1024;
// How often the destructor looks whether the children have ended.
constexpr std::chrono::milliseconds kReapPollInterval{10};
constexpr std::size_t kFirstPathBytes = 256;
constexpr std::size_t kMaxPathBytes = 1 << 20;

struct Output {
    UniqueFd fd;
    std::string pending;  // bytes after the last line handed over
};

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

int OpenPipe(Pipe* pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    pipe->read = UniqueFd(fds[0]);
    pipe->write = UniqueFd(fds[1]);
    return 0;
}

class SpawnFileActions {
public:
    SpawnFileActions() : status_(::posix_spawn_file_actions_init(&actions_)) {}
    ~SpawnFileActions() {
        if (status_ == 0) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    // 0 or the errno value. dup2 onto 1 and 2 clears O_CLOEXEC there only.
    int Redirect(int out, int err) {
        if (status_ != 0) return status_;
        if (int e = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null",
                                                       O_RDONLY, 0);
            e != 0) {
            return e;
        }
        if (int e = ::posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO); e != 0) {
            return e;
        }
        return ::posix_spawn_file_actions_adddup2(&actions_, err, STDERR_FILENO);
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    int status_;
};

class SpawnAttributes {
public:
    SpawnAttributes() : status_(::posix_spawnattr_init(&attributes_)) {}
    ~SpawnAttributes() {
        if (status_ == 0) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // 0 or the errno value. Only ignored signals survive exec by
    // themselves; handled ones fall back to their default anyway. The child
    // leads a process group of its own, out of the terminal's foreground
    // group: Ctrl-C and a hang-up reach the parent, which passes on what it
    // decides.
    int ResetSignals() {
        if (status_ != 0) return status_;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int e = ::posix_spawnattr_setsigmask(&attributes_, &none); e != 0) return e;
        if (int e = ::posix_spawnattr_setsigdefault(&attributes_, &all); e != 0) return e;
        if (int e = ::posix_spawnattr_setpgroup(&attributes_, 0); e != 0) return e;
        return ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                            POSIX_SPAWN_SETPGROUP);
    }
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    int status_;
};

int ExitResult(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return kSignalExitBase + WTERMSIG(status);
    return -1;
}

// Hands over every complete line of `text`, and the rest too when the stream
// has `ended`; leaves in `text` what is still to come.
void HandLines(std::string& text, bool ended, const std::function<void(std::string_view)>& line) {
    const std::string_view all(text);
    std::size_t start = 0;
    for (;;) {
        const std::size_t newline = all.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? all.size() : newline;
        for (; end - start > kLongestChildLineBytes; start += kLongestChildLineBytes) {
            line(all.substr(start, kLongestChildLineBytes));
        }
        if (newline == std::string_view::npos) break;
        line(all.substr(start, newline - start));
        start = newline + 1;
    }
    if (ended && start < all.size()) {
        line(all.substr(start));
        start = all.size();
    }
    text.erase(0, start);
}

// Reads what the pipe has; an end or a failed read closes it.
void ReadOutput(Output& output, const std::function<void(std::string_view)>& line) {
    std::string& text = output.pending;
    const std::size_t kept = text.size();
    text.resize(kept + kReadChunkBytes);
    const ssize_t n = ::read(output.fd.get(), text.data() + kept, kReadChunkBytes);
    const int error = errno;
    text.resize(kept + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n < 0 && (error == EINTR || error == EAGAIN)) return;
    const bool ended = n <= 0;
    if (ended) output.fd.Reset();
    HandLines(text, ended, line);
}

// The parent's environment without any kParentPidVariable of its own, and
// this process as the child's parent.
class ChildEnvironment {
public:
    ChildEnvironment() {
        const std::string prefix = std::string(kParentPidVariable) + "=";
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
            if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) pointers_.push_back(*entry);
        parent_ = prefix + std::to_string(::getpid());
        pointers_.push_back(parent_.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

private:
    std::string parent_;
    std::vector<char*> pointers_;
};

// poll(2) until something is ready or `timeoutMs` (-1: no bound) has passed;
// its result.
int PollFor(std::vector<pollfd>& fds, int timeoutMs) {
    const Deadline deadline =
        timeoutMs < 0 ? Deadline::Never()
                      : Deadline::After(Clock::now(), static_cast<std::uint64_t>(timeoutMs));
    for (;;) {
        const int n = ::poll(fds.data(), fds.size(), deadline.PollTimeoutMs(Clock::now()));
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

struct ChildProcesses::Child {
    pid_t pid = -1;
    bool reaped = false;
    int result = -1;
    Output out;
    Output err;

    Output& Of(ChildStream stream) { return stream == ChildStream::Out ? out : err; }

    // 0 or the errno value.
    int Spawn(const std::vector<std::string>& argv) {
        if (argv.empty()) return EINVAL;
        Pipe outPipe;
        Pipe errPipe;
        if (int e = OpenPipe(&outPipe); e != 0) return e;
        if (int e = OpenPipe(&errPipe); e != 0) return e;
        SpawnFileActions actions;
        if (int e = actions.Redirect(outPipe.write.get(), errPipe.write.get()); e != 0) return e;
        SpawnAttributes attributes;
        if (int e = attributes.ResetSignals(); e != 0) return e;
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ChildEnvironment environment;
        if (int e = ::posix_spawn(&pid, argv[0].c_str(), actions.get(), attributes.get(),
                                  args.data(), environment.get());
            e != 0) {
            return e;
        }
        out.fd = std::move(outPipe.read);
        err.fd = std::move(errPipe.read);
        return 0;
    }

    // Whether the child is reaped now; `options` 0 waits, WNOHANG does not. A
    // child the system reaped already (SIGCHLD ignored) counts as reaped,
    // with -1 as its result.
    bool Reap(int options) {
        if (reaped) return true;
        int status = 0;
        pid_t got = 0;
        do {
            got = ::waitpid(pid, &status, options);
        } while (got < 0 && errno == EINTR);
        if (got == 0) return false;
        reaped = true;
        result = got == pid ? ExitResult(status) : -1;
        return true;
    }
};

ChildProcesses::ChildProcesses() = default;

// The pipes go first, so that a child blocked on a full one is not left
// waiting for the reader.
ChildProcesses::~ChildProcesses() {
    for (const auto& child : children_) {
        child->out.fd.Reset();
        child->err.fd.Reset();
    }
    SignalAll(SIGTERM);
    if (ReapAllWithin(kChildGracePeriodMs)) return;
    SignalAll(SIGKILL);
    for (const auto& child : children_) child->Reap(0);
}

bool ChildProcesses::ReapAllWithin(int ms) {
    const Deadline deadline = Deadline::After(Clock::now(), static_cast<std::uint64_t>(ms));
    for (;;) {
        bool all = true;
        for (const auto& child : children_) all = child->Reap(WNOHANG) && all;
        if (all) return true;
        if (deadline.Passed(Clock::now())) return false;
        std::this_thread::sleep_for(kReapPollInterval);
    }
}

int ChildProcesses::Start(const std::vector<std::string>& argv, int* error) {
    children_.reserve(children_.size() + 1);  // a child once started is kept
    auto child = std::make_unique<Child>();
    if (const int e = child->Spawn(argv); e != 0) {
        *error = e;
        return -1;
    }
    children_.push_back(std::move(child));
    return Count() - 1;
}

// A Child stays where it is while onLine starts others, so `sources` and the
// views into its buffer hold across the calls.
bool ChildProcesses::Pump(int timeoutMs,
                          const std::function<void(int, ChildStream, std::string_view)>& onLine) {
    struct Source {
        int index;
        ChildStream stream;
        Output* output;
    };
    std::vector<pollfd> fds;
    std::vector<Source> sources;
    for (int i = 0; i < Count(); ++i) {
        for (const ChildStream stream : {ChildStream::Out, ChildStream::Err}) {
            Output& output = children_[i]->Of(stream);
            if (!output.fd.valid()) continue;
            fds.push_back(pollfd{output.fd.get(), POLLIN, 0});
            sources.push_back(Source{i, stream, &output});
        }
    }
    if (fds.empty()) return false;
    if (PollFor(fds, timeoutMs) <= 0) return true;
    for (std::size_t k = 0; k < fds.size(); ++k) {
        if (fds[k].revents == 0) continue;
        const Source& source = sources[k];
        ReadOutput(*source.output,
                   [&](std::string_view line) { onLine(source.index, source.stream, line); });
    }
    return AnyOutputOpen();
}

std::vector<int> ChildProcesses::OutputFds() const {
    std::vector<int> fds;
    for (const auto& child : children_)
        for (const Output* output : {&child->out, &child->err})
            if (output->fd.valid()) fds.push_back(output->fd.get());
    return fds;
}

bool ChildProcesses::AnyOutputOpen() const {
    for (const auto& child : children_) {
        if (child->out.fd.valid() || child->err.fd.valid()) return true;
    }
    return false;
}

// A child not reaped keeps its pid, even after it ended: nobody else can
// have been given it.
void ChildProcesses::SignalAll(int signal) {
    for (const auto& child : children_) {
        if (!child->reaped) ::kill(child->pid, signal);
    }
}

int ChildProcesses::Wait(int index) {
    if (index < 0 || index >= Count()) return -1;
    Child& child = *children_[static_cast<std::size_t>(index)];
    child.Reap(0);
    return child.result;
}

int ChildProcesses::Count() const { return static_cast<int>(children_.size()); }

bool EndWithParent() {
    const char* named = std::getenv(kParentPidVariable);
    if (named == nullptr) return true;
    pid_t parent = 0;
    const std::string_view text(named);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parent);
    ::unsetenv(kParentPidVariable);
    if (error != std::errc() || end != text.data() + text.size() || parent <= 1) return true;
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    // The parent may have ended before the request was made.
    return ::getppid() == parent;
}

std::string CurrentExecutablePath() {
    for (std::size_t size = kFirstPathBytes; size <= kMaxPathBytes; size *= 2) {
        std::string path(size, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), size);
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < size) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
    }
    return {};
}

}  // namespace plat
