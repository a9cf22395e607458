// The desktop entry names the window as its title bar does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/cp936.h"
#include "resources/texts.h"

namespace {

std::string EntryValue(const std::string& key) {
    std::ifstream in(QUELB_DESKTOP_ENTRY);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return {};
}

TEST(DesktopEntry, NameIsTheWindowsCaption) {
    EXPECT_EQ(EntryValue("Name"), plat::cp936::ToUtf8(res::kTextCaptionMain));
    EXPECT_EQ(EntryValue("Exec"), "quelb-upgrade");
    EXPECT_EQ(EntryValue("Icon"), "quelb-upgrade");
}

}  // namespace
