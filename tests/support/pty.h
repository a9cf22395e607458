// A pseudo-terminal pair for tests: the test holds the master end and plays
// the device on the other side of the line; the code under test opens the
// slave path like any serial device.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quelb::testing {

class PseudoTerminal {
public:
    PseudoTerminal() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
        const char* name = ptsname(m_master);
        if (name) m_slavePath = name;
        // Raw on the slave side so that bytes pass unchanged; keep one
        // descriptor open so that the line does not hang up between opens.
        m_keep = open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (m_keep >= 0 && tcgetattr(m_keep, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_keep, TCSANOW, &t);
        }
    }
    ~PseudoTerminal() {
        CloseMaster();
        if (m_keep >= 0) close(m_keep);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ok() const { return m_master >= 0 && !m_slavePath.empty() && m_keep >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }

    // The slave keeps no descriptor of ours: closing the master hangs up the line.
    void ReleaseSlave() {
        if (m_keep >= 0) close(m_keep);
        m_keep = -1;
    }
    void CloseMaster() {
        if (m_master >= 0) close(m_master);
        m_master = -1;
    }

    bool Send(const std::vector<unsigned char>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // What arrives from the code under test within `waitMs`, at most `max` bytes.
    std::vector<unsigned char> Receive(std::size_t max, int waitMs) const {
        std::vector<unsigned char> got;
        while (got.size() < max) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0 || (p.revents & POLLIN) == 0) break;
            unsigned char buffer[4096];
            const ssize_t n = read(m_master, buffer, std::min(sizeof buffer, max - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

private:
    int m_master = -1;
    int m_keep = -1;
    std::string m_slavePath;
};

}  // namespace quelb::testing
