/*
 * Runs a CLI11 parse and turns its outcome, thrown or not, into a ParseResult, and words arguments
 * for error lines. Parse sorts the exceptions by type; the text helpers build on Printable.
 */
#include "tools/cli/cli_parse.h"

namespace quelb::cli {

ParseResult Parse(CLI::App& app, const std::vector<std::string>& args, const std::function<void()>& describe,
                  const std::function<std::string(const CLI::ParseError&)>& refusal,
                  const std::function<std::string()>& help) {
    // The handlers go from special to general: the help and version calls derive from ParseError,
    // and that from Error, so an earlier general handler would report --help as a refusal.
    try {
        describe();
        // CLI11 takes the arguments last first.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
        return {ParseOutcome::Help, help ? help() : app.help()};
    } catch (const CLI::CallForAllHelp&) {
        return {ParseOutcome::Help, app.help("", CLI::AppFormatMode::All)};
    } catch (const CLI::CallForVersion& e) {
        return {ParseOutcome::Version, std::string(e.what()) + "\n"};
    } catch (const CLI::ParseError& e) {
        return {ParseOutcome::Refused, refusal(e)};
    } catch (const CLI::Error& e) {  // a fault in the description of the options
        return {ParseOutcome::Refused, e.what()};
    }
    return {};
}

std::string Printable(std::string_view value) {
    std::string shown(value);
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative and turning
    // into '?'.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

std::string Quoted(std::string_view value) { return "\"" + Printable(value) + "\""; }

std::string Shown(std::string_view value) { return value.empty() ? Quoted(value) : Printable(value); }

std::string ExtraArgument(std::string_view program, const std::string& arg) {
    if (!arg.starts_with("-"))
        return Shown(arg) + ": unexpected argument; " + std::string(program) + " takes options only";
    // Cuts the value off: --rate=5 is shown as --rate. Without '=' the whole argument stays.
    return Shown(arg.substr(0, arg.find('='))) + ": unknown option";
}

}  // namespace quelb::cli
