// quelb-flash(1)'s EXIT STATUS is the program's own table of codes: each
// code with the name that its JSON results carry, no code missing and none
// that the program does not have.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tools/flash/exit_codes.h"

namespace {

using quelb::flash::ExitCodeEntry;
using quelb::flash::ExitCodeTable;

// The "*N* name" lines of the page source's EXIT STATUS section.
std::map<int, std::string> PageExitCodes() {
    std::ifstream in(QUELB_FLASH_PAGE);
    EXPECT_TRUE(in) << QUELB_FLASH_PAGE;
    std::map<int, std::string> codes;
    const std::regex entry(R"(^\*(\d+)\* (\S+)$)");
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("# ")) {
            inSection = line == "# EXIT STATUS";
            continue;
        }
        std::smatch m;
        if (!inSection || !std::regex_match(line, m, entry)) continue;
        std::string name = m[2];
        std::erase(name, '\\');  // scdoc's "\_"
        EXPECT_TRUE(codes.emplace(std::stoi(m[1]), name).second) << "code " << m[1] << " twice";
    }
    return codes;
}

TEST(FlashManPage, ExitStatusIsTheProgramsTable) {
    std::map<int, std::string> table;
    for (const ExitCodeEntry& entry : ExitCodeTable()) table.emplace(entry.code, entry.name);
    EXPECT_EQ(PageExitCodes(), table);
}

}  // namespace
