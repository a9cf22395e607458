/*
 * Checks where the application title comes from: the name given to the constructor, or else the
 * file name in the module path.
 */
#include <gtest/gtest.h>

#include "platform/app.h"

namespace plat {
namespace {

TEST(TitleFromModulePath, IsTheFileNameWithoutExtension) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/quelb-upgrade", "quelb-upgrade"},
        {"./quelb-upgrade", "quelb-upgrade"},
        {"quelb-upgrade", "quelb-upgrade"},
        {"/opt/tool/upgrade.bin", "upgrade"},
        {"/opt/tool/a.b.c", "a.b"},
        {"/home/x/.hidden", ".hidden"},
    };
    // Only the last extension goes, so "a.b.c" gives "a.b", and a leading dot starts a name, not
    // an extension.
    for (const auto& c : cases) EXPECT_EQ(TitleFromModulePath(c.path), c.title) << c.path;
}

TEST(CWinApp, NamedApplicationKeepsItsName) {
    CWinApp app("Named");
    // The path arrives after construction and still does not replace the given name.
    app.SetModulePath("/usr/bin/quelb-upgrade");
    EXPECT_EQ(AfxGetAppTitle(), "Named");
}

TEST(CWinApp, UnnamedApplicationTakesTheExecutableName) {
    CWinApp app;
    app.SetModulePath("/usr/local/bin/quelb-upgrade");
    EXPECT_EQ(AfxGetAppTitle(), "quelb-upgrade");
}

}  // namespace
}  // namespace plat
