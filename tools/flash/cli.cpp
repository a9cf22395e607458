#include "tools/flash/cli.h"

#include "tools/flash/exit_codes.h"
#include "tools/flash/help_text.h"
#include "tools/flash/options.h"
#include "tools/flash/port_listing.h"
#include "tools/flash/session.h"

namespace quelb::flash {

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedOptions parsed = ParseOptions(args);
    if (!parsed.options) {
        err << "quelb-flash: " << parsed.error << '\n';
        return kExitUsage;
    }
    switch (parsed.options->command) {
    case Command::Help:
        out << kHelpText;
        return kExitSuccess;
    case Command::Ports:
        for (const std::string& line : ListPorts()) out << line << '\n';
        return kExitSuccess;
    case Command::Info:
    case Command::Download:
        return RunSession(*parsed.options, out, err);
    }
    return kExitInternal;
}

}  // namespace quelb::flash
