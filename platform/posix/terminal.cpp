#include "platform/terminal.h"

#include <stdlib.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

namespace plat {
namespace {

// A positive whole number, or 0.
int NumberFromEnvironment(const char* name) {
    const char* text = ::getenv(name);
    if (text == nullptr) return 0;
    const char* end = text + std::strlen(text);
    int columns = 0;
    const auto [stop, error] = std::from_chars(text, end, columns);
    // The whole text must be the number: "80" gives 80, while "80x", "-5", an empty text and an
    // overflowing value give 0.
    if (error != std::errc() || stop != end || columns <= 0) return 0;
    return columns;
}

}  // namespace

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// A pipe's writing end reports POLLERR once its reader has gone; a hung-up
// terminal or a closed socket reports POLLHUP.
bool StandardOutputGone() {
    pollfd p{STDOUT_FILENO, 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

int TerminalColumns() {
    winsize size{};
    // A terminal whose size was never set reports 0, which counts as unknown.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const int columns = NumberFromEnvironment("COLUMNS"); columns > 0) return columns;
    return kDefaultTerminalColumns;
}

int TerminalRows() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
    if (const int rows = NumberFromEnvironment("LINES"); rows > 0) return rows;
    return kDefaultTerminalRows;
}

}  // namespace plat
