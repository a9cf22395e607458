// The bootloader simulator as a program of its own: started with a port
// directory, a port number, an output file and its fault options, ready
// once it has printed "COM<n> <device>", ended (SIGTERM) when this goes.
// Thread: the test's thread.
#pragma once

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace plat::qttest {

// How long the simulator may take to publish its port, and to end after
// the reset that ends a download.
inline constexpr int kDevsimReadyMs = 5000;
inline constexpr int kDevsimExitMs = 5000;
inline constexpr int kDevsimPumpSliceMs = 50;

class DevsimProcess {
public:
    // Starts it as COM<port> in `linkDir`; `options` follow the fixed ones.
    bool Start(const std::string& linkDir, int port, const std::string& outputPath,
               const std::vector<std::string>& options) {
        m_output = outputPath;
        std::vector<std::string> argv = {QUELB_DEVSIM_PROGRAM, "--link-dir", linkDir,   "--port",
                                         std::to_string(port), "--output",   outputPath};
        argv.insert(argv.end(), options.begin(), options.end());
        int error = 0;
        if (m_children.Start(argv, &error) < 0) return false;
        const std::string ready = "COM" + std::to_string(port) + " ";
        PumpUntil([&] { return HasLine(ready); }, kDevsimReadyMs);
        return HasLine(ready);
    }

    // For a simulator started with --exit-after-reset: whether it ended
    // with code 0 within kDevsimExitMs.
    bool WaitForExit() {
        const bool ended = PumpUntil([] { return false; }, kDevsimExitMs);
        return ended && m_children.Wait(0) == 0;
    }

    std::vector<std::uint8_t> ReceivedProgram() const {
        std::ifstream in(m_output, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    bool HasLine(const std::string& prefix) const {
        for (const std::string& line : m_lines)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // True when `done` held or every stream ended within `ms`.
    template <class Done>
    bool PumpUntil(Done done, int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            const bool open = m_children.Pump(kDevsimPumpSliceMs, [this](int, ChildStream, std::string_view line) {
                m_lines.emplace_back(line);
            });
            if (!open) return true;
        }
        return true;
    }

    ChildProcesses m_children;
    std::string m_output;
    std::vector<std::string> m_lines;
};

}  // namespace plat::qttest
