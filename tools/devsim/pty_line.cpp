// The line as the master end of a pseudo-terminal, whose slave is watched
// so that a tool killed while it held the port leaves no exclusive mode
// behind (pty_slave_watch.h).
#include <cerrno>
#include <new>

#include "platform/posix/pseudo_terminal_master.h"
#include "platform/posix/pty_slave_watch.h"
#include "tools/devsim/line.h"

namespace quelb::devsim {

namespace {

// A reader that does not take its bytes for this long loses them.
constexpr int kWriteTimeoutMs = 1000;

class PtyLine final : public Line {
public:
    int Open() {
        if (const int error = master_.Open(); error != 0) return error;
        // The line works without the watch (inotify may be out of
        // instances); only a killed tool's exclusive mode then stays.
        watch_.Start(master_.SlavePath());
        return 0;
    }

    LineRead Read(std::uint8_t* buffer, std::size_t size, std::chrono::microseconds timeout) override {
        const plat::posix::PtyReadResult r = master_.Read(buffer, size, timeout);
        return LineRead{r.count, r.error};
    }
    int Write(const std::uint8_t* bytes, std::size_t size) override {
        std::size_t written = 0;
        return master_.WriteAll(bytes, size, kWriteTimeoutMs, &written);
    }
    void Interrupt() override { master_.Interrupt(); }
    void Hangup() override { master_.Hangup(); }
    const std::string& Path() const override { return master_.SlavePath(); }

private:
    plat::posix::PseudoTerminalMaster master_;
    plat::posix::PtySlaveWatch watch_;  // after the master, so that it ends first
};

}  // namespace

std::unique_ptr<Line> OpenPseudoTerminalLine(int* error) {
    auto line = std::unique_ptr<PtyLine>(new (std::nothrow) PtyLine);
    if (!line) {
        *error = ENOMEM;
        return nullptr;
    }
    *error = line->Open();
    if (*error != 0) return nullptr;
    return line;
}

}  // namespace quelb::devsim
