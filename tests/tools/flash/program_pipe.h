// The built quelb-flash as a process of the test's own, its standard output
// on a pipe that the test reads line by line (and may close), in a process
// group of its own; and the station run that way, read through its JSON
// lines.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/unique_fd.h"

extern char** environ;

namespace quelb::flash {

// Waits up to `within` for `pid` to end, doing `meanwhile` between two
// looks: its exit code (128 + the signal that killed it), or -1 when it has
// not ended. `pid` is -1 once it is reaped.
inline int WaitForExit(pid_t& pid, std::chrono::milliseconds within, const std::function<void()>& meanwhile) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) return -1;
        meanwhile();
    }
}

// How long a station's run waits for one awaited event.
inline constexpr std::chrono::milliseconds kStationEventWait{15000};

// The built program with its standard output on a pipe of the test's, so
// that the test can read it line by line and close it; in a process group
// of its own, as a job of a shell in the foreground of a terminal is.
class Program {
public:
    explicit Program(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        read_ = plat::posix::UniqueFd(fds[0]);
        plat::posix::UniqueFd write(fds[1]);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, write.get(), STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> argv = {QUELB_FLASH_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        if (::posix_spawn(&pid_, QUELB_FLASH_PROGRAM, &actions, &attributes, pointers.data(), environ) != 0) pid_ = -1;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid_ > 0; }

    // Reads lines until one that `wanted` takes; false at the end of the
    // output or after `within`.
    bool ReadUntil(const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                output += line + "\n";
                if (wanted(line)) return true;
            }
            pollfd p{read_.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(read_.get(), chunk, sizeof chunk);
            if (n <= 0) return false;
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
        return false;
    }

    void CloseOutput() { read_.Reset(); }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // As a terminal signals its foreground job: the whole process group.
    void SignalGroup(int signal) const { ::kill(-pid_, signal); }

    // The exit code (128 + the signal that killed it), or -1 when it has not
    // ended within `within`.
    int Wait(std::chrono::milliseconds within) {
        return WaitForExit(pid_, within, [this] {
            // Keeps reading, so that a full pipe does not hold it up.
            if (read_.valid()) ReadUntil([](const std::string&) { return false; }, std::chrono::milliseconds(10));
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    }

    std::string output;

private:
    pid_t pid_ = -1;
    plat::posix::UniqueFd read_;
    std::string pending_;
};

inline std::optional<nlohmann::json> Json(const std::string& line) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

inline bool Is(const nlohmann::json& e, const char* kind) { return e.value("event", "") == kind; }

// The station as a process of its own, read through its JSON lines.
class StationRun {
public:
    StationRun(const std::string& links, std::vector<std::string> args) {
        ::setenv("QUELB_SERIALCOMM_DIR", links.c_str(), 1);
        ::setenv("QUELB_SERIALCOMM_TRUST", "1", 1);
        args.insert(args.begin(), "station");
        args.push_back("--json");
        program_ = std::make_unique<Program>(args);
        ::unsetenv("QUELB_SERIALCOMM_DIR");
        ::unsetenv("QUELB_SERIALCOMM_TRUST");
    }

    Program& program() { return *program_; }

    // Reads until `count` events that `match` takes have come.
    bool Await(const std::function<bool(const nlohmann::json&)>& match, int count = 1) {
        int seen = 0;
        return program_->ReadUntil(
            [&](const std::string& line) {
                const auto j = Json(line);
                if (j) events.push_back(*j);
                return j && match(*j) && ++seen == count;
            },
            kStationEventWait);
    }

    std::vector<nlohmann::json> events;

private:
    std::unique_ptr<Program> program_;
};

}  // namespace quelb::flash
