// The built quelb-mkimage: what it writes, what it refuses and how it says so
// (an output that is a link or no regular file among it, left as it was),
// and the sample image that the build makes with it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "image/image_check.h"
#include "mkimage_run.h"
#include "tools/devsim/bootloader_config.h"
#include "tools/mkimage/program_pattern.h"

namespace quelb::mkimage::testing {
namespace {

bool Passes(const Bytes& image) { return ImageCheckPasses(image.data(), static_cast<std::uint32_t>(image.size())); }

// What a folder holds: each name with what it is (a link with its target).
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string entry = e.path().filename().string();
        // The link test must come first: is_regular_file follows links, so a link to a file of 10
        // bytes would otherwise be listed as that file and its target would not show.
        if (e.is_symlink()) entry += " -> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file()) entry += " (" + std::to_string(e.file_size()) + " bytes)";
        else if (e.is_fifo()) entry += " (fifo)";
        entries.push_back(entry);
    }
    // A directory iterator has no fixed order; sorted lists can be compared with each other and
    // with literals.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The test framework makes a new fixture object for each test, so none sees the files of another.
class MkimageProgram : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir.Path() + "/" + name; }
    quelb::testing::TempDir dir;
};

TEST_F(MkimageProgram, KeepsThePayloadByteForByteAndReplacesAnOldImage) {
    Bytes payload(2500);
    // Unlike the --pattern data, so one cannot pass for the other: byte 1 is 7919 >> 3 = 989, cut
    // to 221, where the pattern has 1.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    payload.front() = 0;
    payload.back() = 0;  // zero bytes at both ends are data like any other
    WriteBytes(Path("program.raw"), payload);
    // An old image of another size and content, so that remains of it would show in the checks
    // below.
    WriteBytes(Path("fw.bin"), Bytes(10, 0xEE));

    const RunResult r =
        RunMkimage({"--hw", "HW-A", "--sw", "SW-B", "--payload", Path("program.raw"), "-o", Path("fw.bin")});
    ASSERT_EQ(r.code, 0) << r.output;
    const Bytes image = ReadBytes(Path("fw.bin"));
    // 48 + 2500 + 16 = 2564, the size that the listing and the program's own message must give
    // too.
    ASSERT_EQ(image.size(), 48 + payload.size() + 16);
    EXPECT_TRUE(Passes(image));
    EXPECT_EQ(Bytes(image.begin() + 48, image.end() - 16), payload);
    // Reading as a C string stops at the first padding zero. That works for texts shorter than 16
    // bytes; a full field has no closing zero and would run on into the next one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data())), "HW-A");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 16)), "SW-B");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"fw.bin (2564 bytes)", "program.raw (2500 bytes)"}))
        << "a regular file and no temporary one";
    EXPECT_NE(r.output.find("2564 bytes, 2500 of program data"), std::string::npos) << r.output;
}

// An output that is a link (to an image, to nothing, to /dev/null), a FIFO or
// a folder is refused with exit code 3 and left as it was, the file a link
// points at too; a FIFO does not hold the program; no temporary file stays.
TEST_F(MkimageProgram, WritesOnlyARegularFileAndNeverThroughALink) {
    WriteBytes(Path("old.bin"), Bytes(10, 0xEE));
    std::filesystem::create_symlink(Path("old.bin"), Path("link.bin"));
    // The target is never made. A write through this link would create missing.bin, and the
    // listing would show it.
    std::filesystem::create_symlink(Path("missing.bin"), Path("dangling.bin"));
    std::filesystem::create_symlink("/dev/null", Path("null.bin"));
    std::filesystem::create_directory(Path("folder.bin"));
    ASSERT_EQ(::mkfifo(Path("fifo.bin").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"link.bin", "is a symbolic link; nothing was written"},
        {"dangling.bin", "is a symbolic link; nothing was written"},
        {"null.bin", "is a symbolic link; nothing was written"},
        {"fifo.bin", "is not a regular file"},
        {"folder.bin", "Is a directory"},
    };
    // Taken once everything is in place; each case must leave the folder exactly so.
    const std::vector<std::string> before = Listing(dir.Path());
    for (const auto& c : cases) {
        // Opening a FIFO for writing can block until someone reads it. After 20 seconds timeout
        // ends the program and returns 124 instead of 3, so the test fails rather than hangs.
        const RunResult r = quelb::testing::RunProgram(
            "timeout", {"20", QUELB_MKIMAGE_PROGRAM, "--hw", "H", "--sw", "S", "--pattern", "10", "-o", Path(c.name)});
        EXPECT_EQ(r.code, 3) << c.name << ": " << r.output;
        // The first texts are the program's own; "Is a directory" is the system's message for the
        // failed call.
        EXPECT_NE(r.output.find("cannot write " + Path(c.name) + ": " + c.says), std::string::npos) << r.output;
        // Compared inside the loop, so that a failure names the output that caused it.
        EXPECT_EQ(Listing(dir.Path()), before) << c.name;
    }
    // The listing gives only the size of a file, so ten other bytes written through link.bin would
    // go unnoticed without this look at the content.
    EXPECT_EQ(ReadBytes(Path("old.bin")), Bytes(10, 0xEE));
}

// A write that fails half way (here over the file size limit) leaves the old
// image and no temporary file.
TEST_F(MkimageProgram, AFailedWriteLeavesTheOldImageAndNoTemporaryFile) {
    WriteBytes(Path("fw.bin"), Bytes(10, 0xEE));
    // The listing holds the old image's size of 10 bytes, so a cut or replaced file shows as well
    // as a temporary one left behind.
    const std::vector<std::string> before = Listing(dir.Path());
    // ulimit -f counts blocks of 512 bytes; the signal is ignored, so that the write fails instead.
    const RunResult r = quelb::testing::RunProgram(
        "sh", {"-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"", QUELB_MKIMAGE_PROGRAM, "--hw", "H", "--sw", "S",
               "--pattern", "2000", "-o", Path("fw.bin")});
    // The image needs 48 + 2000 + 16 = 2064 bytes and the limit is 512, so the write cannot
    // complete. After the script, sh takes the first argument as $0 and the others as $@; exec
    // then runs the program in the shell's place, and it inherits both the limit and the ignored
    // signal.
    EXPECT_EQ(r.code, 3) << r.output;
    EXPECT_NE(r.output.find("cannot write " + Path("fw.bin") + ": File too large"), std::string::npos) << r.output;
    EXPECT_EQ(Listing(dir.Path()), before);
}

TEST_F(MkimageProgram, RefusesWhatTheWindowWouldRefuseAndWritesNothing) {
    // A payload that can be read but holds nothing. It is refused with 2 like a bad option, not
    // with 3 like a file that cannot be read.
    WriteBytes(Path("empty.raw"), {});
    std::filesystem::create_directory(Path("folder"));
    const std::string out = Path("fw.bin");
    // Code 2 is for a line or content that makes no valid image, 3 for a file that cannot be read
    // or written. The ending is compared with case and only at the end of the name, so fw.BIN and
    // fw.bin.old both fail. The --sw text with a Chinese character is 15 + 2 = 17 bytes, one too
    // many. A repeated --hw is refused even with the same value.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"--hw", "H", "--sw", "S", "--pattern", "10", "-o", Path("fw.BIN")}, 2, "does not end in \".bin\""},
        {{"--hw", "H", "--sw", "S", "--pattern", "10", "-o", Path("fw.bin.old")}, 2, "does not end in \".bin\""},
        {{"--hw", "H", "--sw", "S", "--payload", Path("empty.raw"), "-o", out}, 2, "without program data"},
        {{"--hw", "H", "--sw", "S", "--pattern", "0", "-o", out}, 2, "no program data"},
        {{"--hw", "0123456789ABCDEFG", "--sw", "S", "--pattern", "10", "-o", out}, 2, "17 bytes"},
        {{"--hw", "H", "--sw", "012345678901234在", "--pattern", "10", "-o", out}, 2, "--sw"},
        {{"--hw", "H", "--sw", "\xF0\x9F\x98\x80", "--pattern", "10", "-o", out}, 2, "code page 936"},
        {{"--hw", "H", "--sw", "S", "--pattern", "10", "--payload", Path("empty.raw"), "-o", out}, 2, "not both"},
        {{"--hw", "H", "--pattern", "10", "-o", out}, 2, "--sw: is required"},
        {{"--hw", "H", "--sw", "S", "--pattern", "10"}, 2, "-o: is required"},
        {{"--hw", "H", "--hw", "H", "--sw", "S", "--pattern", "10", "-o", out}, 2, "twice"},
        {{"--hw", "H", "--sw", "S", "--pattern", "ten", "-o", out}, 2, "number"},
        {{"--hw", "H", "--sw", "S", "--pattern", "10", "-o", out, "--crc"}, 2, "--crc: unknown option"},
        {{"--hw", "H", "--sw", "S", "--payload", Path("missing.raw"), "-o", out}, 3, "No such file or directory"},
        {{"--hw", "H", "--sw", "S", "--payload", Path("folder"), "-o", out}, 3, "Is a directory"},
        {{"--hw", "H", "--sw", "S", "--pattern", "10", "-o", Path("nowhere/fw.bin")}, 3, "No such file or directory"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunMkimage(c.args);
        EXPECT_EQ(r.code, c.code) << r.output;
        // Part of the message is enough here, as some texts come from the system.
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    // Only the two inputs may be left; an image or temporary file from any case would still be
    // here after the loop.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"empty.raw", "folder"}));
}

TEST_F(MkimageProgram, HelpNamesEveryOptionTheFormatAndTheExitCodes) {
    const RunResult r = RunMkimage({"--help"});
    EXPECT_EQ(r.code, 0);
    // Plain substrings in no set order, so the help may be reworded around them.
    for (const char* word :
         {"--hw", "--sw", "--payload", "--pattern", "i mod 251", "-o", ".bin", "CRC-16", "--version", "Exit codes"})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
}

TEST(SampleImage, IsBuiltPassesTheCheckAndCarriesTheSimulatorsHardwareVersion) {
    const Bytes image = ReadBytes(QUELB_SAMPLE_IMAGE);
    // Must stop here on a short or empty file: the offsets below would run past its end, and
    // size() - 64 would wrap.
    ASSERT_GT(image.size(), 24u * 1024u) << QUELB_SAMPLE_IMAGE;
    EXPECT_TRUE(Passes(image));
    // Default settings, so the sample must match a simulator that nobody has configured. Changing
    // the default hardware version without the sample's fails this test.
    const devsim::BootloaderConfig simulator;
    EXPECT_TRUE(std::equal(simulator.hardwareVersion.begin(), simulator.hardwareVersion.end(), image.begin()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 16)), "SIM-SW-2.0");
    // The 64 bytes taken off are the header of 48 and the trailer of 16; what remains must be the
    // pattern from its start, whatever size the build chose.
    EXPECT_EQ(Bytes(image.begin() + 48, image.end() - 16), PatternBytes(static_cast<std::uint32_t>(image.size() - 64)));
}

}  // namespace
}  // namespace quelb::mkimage::testing
