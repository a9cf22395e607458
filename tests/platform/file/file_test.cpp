/*
 * Runs plat::CFile against real files in a temporary folder and compares the bytes, counts,
 * positions and error codes it gives with known ones. Write makes the file, the test opens it with
 * kReadFlags, and from then on each read depends on the position left by the call before it. The
 * folder tests at the end touch no files: they compare resolved paths with the process's working
 * directory.
 */
#include <errno.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/current_directory.h"
#include "platform/file.h"
#include "platform/serial_device.h"
#include "tests/support/temp_dir.h"

namespace {

using quelb::testing::TempDir;
constexpr plat::UINT kReadFlags = plat::CFile::modeRead | plat::CFile::shareDenyRead | plat::CFile::typeBinary;

std::string Write(const TempDir& dir, const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the path is returned.
    const std::string path = dir.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(File, ReadsSeeksAndTellsItsLength) {
    TempDir dir;
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 16 digits and letters, XYZ, the zero and 0xff make 21.
    const std::string path = Write(dir, "f.bin", std::string("0123456789abcdefXYZ\0\xff", 21));
    plat::CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), kReadFlags));
    EXPECT_EQ(f.GetLength(), 21u);
    char buffer[32] = {};
    EXPECT_EQ(f.Read(buffer, 16), 16u);
    EXPECT_EQ(std::string(buffer, 16), "0123456789abcdef");
    EXPECT_EQ(f.GetPosition(), 16);
    EXPECT_EQ(f.Read(buffer, 16), 5u);  // fewer at the end
    EXPECT_EQ(f.Read(buffer, 16), 0u);
    EXPECT_EQ(f.Seek(4, plat::CFile::begin), 4);
    EXPECT_EQ(f.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "45");
    EXPECT_EQ(f.Seek(100, plat::CFile::begin), 100);  // past the end: nothing to read
    EXPECT_EQ(f.Read(buffer, 16), 0u);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Read(buffer, 16), 0u);
    EXPECT_EQ(f.Seek(0, plat::CFile::begin), -1);
}

// Reads of every size, across the read-ahead's edges and past the end,
// give the file's bytes.
TEST(File, ReadsAnywhereGiveTheFilesBytes) {
    TempDir dir;
    // Three full read-aheads and a partial one, so that reads can cross an edge and also run out
    // in the middle of a block.
    std::string bytes(3 * plat::CFile::kReadAheadBytes + 123, '\0');
    // Neighbouring bytes differ by 16 or 17 (0, 16, 32, 49, ...), so a read that is off by one
    // shows.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    const std::string path = Write(dir, "big.bin", bytes);
    plat::CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), kReadFlags));
    const std::uint64_t edge = plat::CFile::kReadAheadBytes;
    const struct {
        std::int64_t at;
        plat::UINT count;
    } reads[] = {
        {0, 16}, {16, 16}, {static_cast<std::int64_t>(edge - 8), 16}, {5, 1},
        {static_cast<std::int64_t>(edge + 3), plat::CFile::kReadAheadBytes + 7},  // larger than the read-ahead
        {static_cast<std::int64_t>(2 * edge - 1), 2}, {static_cast<std::int64_t>(bytes.size() - 10), 16},
        {static_cast<std::int64_t>(bytes.size()), 16},
    };
    // One open file serves all rows, so each read starts with whatever the earlier ones left
    // buffered.
    for (const auto& r : reads) {
        SCOPED_TRACE(r.at);
        ASSERT_EQ(f.Seek(r.at, plat::CFile::begin), r.at);
        std::string got(r.count, '\0');
        const plat::UINT n = f.Read(got.data(), r.count);
        // Cut at the file's end: 16 bytes asked for 10 before the end give 10, and at the end 0.
        const std::size_t expected = std::min<std::size_t>(r.count, bytes.size() - static_cast<std::size_t>(r.at));
        ASSERT_EQ(n, expected);
        EXPECT_EQ(got.substr(0, n), bytes.substr(static_cast<std::size_t>(r.at), n));
        EXPECT_EQ(f.GetPosition(), r.at + static_cast<std::int64_t>(n));
    }
    EXPECT_EQ(f.Seek(-4, plat::CFile::end), static_cast<std::int64_t>(bytes.size() - 4));
    EXPECT_EQ(f.Seek(-1, plat::CFile::begin), -1);  // before the start
    EXPECT_EQ(f.LastError(), EINVAL);
    // The refused seek must leave the position where the seek before it put it.
    EXPECT_EQ(f.GetPosition(), static_cast<std::int64_t>(bytes.size() - 4));
}

TEST(File, OpenFailureKeepsTheErrorOfTheFailingCall) {
    TempDir dir;
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {dir.Path() + "/missing.bin", ENOENT},
        {dir.Make("folder.bin"), EISDIR},
        {dir.Path() + "/missing/below.bin", ENOENT},
    };
    for (const auto& c : cases) {
        plat::CFile f;
        // Cleared first, so that an error left by the row before cannot pass for this one.
        plat::SetLastError(0);
        EXPECT_FALSE(f.Open(c.path.c_str(), kReadFlags)) << c.path;
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.LastError(), c.error) << c.path;
        EXPECT_EQ(plat::GetLastError(), static_cast<plat::DWORD>(c.error)) << c.path;
    }
}

TEST(File, AnotherProgramMayStillWriteWhileItIsOpen) {
    TempDir dir;
    const std::string path = Write(dir, "f.bin", "abc");
    plat::CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), kReadFlags));
    // Append mode keeps "abc", and the closed stream has written "def": 3 + 3 bytes, which a
    // length remembered from Open would miss.
    std::ofstream(path, std::ios::binary | std::ios::app) << "def";
    EXPECT_EQ(f.GetLength(), 6u);
}

TEST(CurrentDirectory, RelativeFoldersStartThere) {
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(plat::CurrentDirectory(), here);
    // Backslashes count as separators and a leading "." falls away; an absolute folder stays as it
    // is, and an empty one stays empty instead of becoming the working directory.
    const struct {
        const char* folder;
        std::string resolved;
    } cases[] = {
        {".\\", here},
        {".", here},
        {"./", here},
        {"sub\\dir", here + "/sub/dir"},
        {".\\sub", here + "/sub"},
        {"/abs/olute", "/abs/olute"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::ResolveFolder(c.folder), c.resolved) << c.folder;
}

}  // namespace
