/*
 * Tests the file dialog from its filter string to the path it returns. CFileDialog turns its
 * settings into a FileChooserRequest, the headless window system records it and answers from a
 * script, and DoModal maps the answer to IDOK or IDCANCEL. The two helpers for filters and path
 * names are tested directly.
 */
#include <gtest/gtest.h>

#include "platform/cp936.h"
#include "platform/file_dialog.h"
#include "platform/file_filter.h"
#include "platform/headless/headless_system.h"

namespace {

using plat::FileChooserRequest;
using plat::FileChooserResult;
using plat::FileFilterEntry;

TEST(FileFilter, SplitsLabelAndPatternPairs) {
    const struct {
        const char* filter;
        // Labels and patterns alternate between the bars. A label without a pattern yields no
        // entry, and several patterns joined by ";" stay one string.
        std::vector<FileFilterEntry> entries;
    } cases[] = {
        {"bin(*.bin)|*.bin|hex(*.hex)|*.hex|All(*.*)|*.*||",
         {{"bin(*.bin)", "*.bin"}, {"hex(*.hex)", "*.hex"}, {"All(*.*)", "*.*"}}},
        {"Images|*.bin;*.img||", {{"Images", "*.bin;*.img"}}},
        {"bin|*.bin", {{"bin", "*.bin"}}},  // no closing "||"
        {"label only||", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::ParseFileFilter(c.filter), c.entries) << c.filter;
}

TEST(ChosenPathName, IsTheFileOrTheFolderOfSeveral) {
    EXPECT_EQ(plat::ChosenPathName({}), "");
    EXPECT_EQ(plat::ChosenPathName({"/a/b/c.bin"}), "/a/b/c.bin");
    // Several files give the folder they share, without a closing slash, except that the root
    // stays "/" and does not become empty.
    EXPECT_EQ(plat::ChosenPathName({"/a/b/c.bin", "/a/b/d.bin"}), "/a/b");
    EXPECT_EQ(plat::ChosenPathName({"/c.bin", "/d.bin"}), "/");
}

class FileDialogTest : public ::testing::Test {
protected:
    // A window system exists for as long as this member does; the last test does without the
    // fixture to show what happens when there is none.
    plat::headless::HeadlessSystem system;
};

TEST_F(FileDialogTest, AsksTheWindowSystemWithItsSettings) {
    plat::CFileDialog chooser(plat::TRUE, nullptr, nullptr, plat::OFN_EXPLORER | plat::OFN_ALLOWMULTISELECT,
                              "bin(*.bin)|*.bin|hex(*.hex)|*.hex||");
    chooser.m_ofn.initialDir = "/start";
    // The title is in code page 936 and reaches the request in that form, so the test converts it
    // before comparing. Paths are UTF-8 and pass through unchanged.
    chooser.m_ofn.title = "\xcf\xc2\xd4\xd8";  // 下载
    system.ScriptFileChooser([](const FileChooserRequest&) { return FileChooserResult{true, {"/start/\xe4\xb8\x8b.bin"}}; });
    EXPECT_EQ(chooser.DoModal(), plat::IDOK);
    EXPECT_EQ(chooser.GetPathName(), "/start/\xe4\xb8\x8b.bin");  // the file system's bytes, UTF-8
    ASSERT_EQ(system.FileChooserRequests().size(), 1u);
    const FileChooserRequest& r = system.FileChooserRequests()[0];
    EXPECT_EQ(plat::cp936::ToUtf8(r.title.view()), "下载");
    EXPECT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.selectedFilter, 0);
    EXPECT_EQ(r.startFolder, "/start");
    EXPECT_TRUE(r.multiSelect);
}

TEST_F(FileDialogTest, CancelFailureAndSeveralFiles) {
    plat::CFileDialog chooser(plat::TRUE, nullptr, nullptr, plat::OFN_ALLOWMULTISELECT, "bin|*.bin||");
    EXPECT_EQ(chooser.DoModal(), plat::IDCANCEL);  // no script: cancelled
    EXPECT_EQ(chooser.GetPathName(), "");
    // An accepted answer with an empty list counts as cancelled, so IDOK means there is a path to
    // read.
    system.ScriptFileChooser([](const FileChooserRequest&) { return FileChooserResult{true, {}}; });
    EXPECT_EQ(chooser.DoModal(), plat::IDCANCEL);  // chosen, but nothing
    system.ScriptFileChooser([](const FileChooserRequest&) { return FileChooserResult{true, {"/d/a.bin", "/d/b.bin"}}; });
    EXPECT_EQ(chooser.DoModal(), plat::IDOK);
    // With two files GetPathName gives just the folder; GetPaths has the full names.
    EXPECT_EQ(chooser.GetPathName(), "/d");
    EXPECT_EQ(chooser.GetPaths(), (std::vector<std::string>{"/d/a.bin", "/d/b.bin"}));
    EXPECT_TRUE(system.FileChooserRequests().back().multiSelect);
}

TEST(FileDialogWithoutWindowSystem, IsCancelled) {
    // With no window system to ask, DoModal returns as if the user had cancelled.
    plat::CFileDialog chooser(plat::TRUE);
    EXPECT_EQ(chooser.DoModal(), plat::IDCANCEL);
}

}  // namespace
