// Whether the program writes to a terminal, and how wide that is, for output
// that colours or fits its lines only there.
// Any thread; TerminalColumns not while another thread changes the
// environment.
#pragma once

namespace plat {

// The width TerminalColumns and the height TerminalRows assume when nothing
// tells them.
constexpr int kDefaultTerminalColumns = 80;
constexpr int kDefaultTerminalRows = 24;

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// Nobody can read what the program writes to standard output any more: the
// reader of its pipe or socket went away, or its terminal hung up. Seen
// without writing, so that a program that writes nothing for a while still
// notices. Does not wait.
bool StandardOutputGone();

// The width of the terminal on standard output; else a positive number in
// the COLUMNS environment variable; else kDefaultTerminalColumns.
int TerminalColumns();
// The height of that terminal; else a positive number in LINES; else
// kDefaultTerminalRows.
int TerminalRows();

}  // namespace plat
