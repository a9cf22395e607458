// What the command-line programs share around CLI11: a parse that lets no
// exception out (help, version and refusals become results), and the
// words for values and stray arguments in their error lines.
// Pure; any thread.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quelb::cli {

enum class ParseOutcome { Parsed, Help, Version, Refused };

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::Parsed;
    std::string text;  // Help and Version: what to print; Refused: why
};

// `describe` adds the options to `app` (where CLI11 may throw as well);
// `refusal` words a parse error; `help`, when given, makes the help text
// (by default the app's own). `args` without the program name.
ParseResult Parse(CLI::App& app, const std::vector<std::string>& args, const std::function<void()>& describe,
                  const std::function<std::string(const CLI::ParseError&)>& refusal,
                  const std::function<std::string()>& help = {});

// Puts a result that ends the parse into `parsed` (its request, text and
// error fields): help and version as `help` and `version`, a refusal as the
// error. False when the options were parsed and are the caller's to check.
template <class Parsed, class Request>
bool Settle(const ParseResult& result, Parsed& parsed, Request help, Request version) {
    switch (result.outcome) {
    case ParseOutcome::Help:
    case ParseOutcome::Version:
        parsed.request = result.outcome == ParseOutcome::Help ? help : version;
        parsed.text = result.text;
        return true;
    case ParseOutcome::Refused:
        parsed.error = result.text;
        return true;
    case ParseOutcome::Parsed:
        break;
    }
    return false;
}

// A value as an error line shows it: control characters as '?', so that
// they cannot break the line, and an empty value as "".
std::string Printable(std::string_view value);
std::string Quoted(std::string_view value);
std::string Shown(std::string_view value);

// An argument that is no option of `program`: a word or an unknown option.
std::string ExtraArgument(std::string_view program, const std::string& arg);

}  // namespace quelb::cli
