// The pieces of quelb-flash's output: JSON lines read back, the progress
// line, what the text output makes of a device's events, and the record
// file, which only a regular file may be.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tools/flash/advice.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/json_object.h"
#include "tools/flash/progress_line.h"
#include "tools/flash/record.h"
#include "tools/flash/text_sink.h"

namespace quelb::flash {
namespace {

TEST(FlashJson, WhatIsWrittenIsReadBack) {
    JsonObject o;
    // Setting "n" a second time replaces its value but keeps its place: 7 stands second in the
    // line, where -42 was, and the key appears once. Control characters are escaped, while the
    // Chinese text stays as plain UTF-8.
    o.Set("text", "程序\"下载\"\\\n\t\x01").SetNumber("n", -42).SetFlag("ok", true).SetNull("none").SetNumber("n", 7);
    const std::string line = o.Serialize();
    EXPECT_EQ(line, R"({"text":"程序\"下载\"\\\n\t\u0001","n":7,"ok":true,"none":null})");
    const std::optional<JsonObject> back = JsonObject::Parse(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Serialize(), line);
    EXPECT_EQ(back->Text("text"), "程序\"下载\"\\\n\t\x01");
    EXPECT_EQ(back->Number("n"), 7);
    EXPECT_TRUE(back->Flag("ok"));
    // The second argument is what Number returns when the field holds another type.
    EXPECT_EQ(back->Number("text", -1), -1);  // not a number
}

TEST(FlashJson, OnlyFlatObjectsAreRead) {
    EXPECT_TRUE(JsonObject::Parse(R"( { "a" : "\u00e9\ud83d\ude00" , "b":1 } )"));
    EXPECT_EQ(JsonObject::Parse(R"({"a":"\u00e9\ud83d\ude00"})")->Text("a"), "é😀");
    // Valid JSON is refused too when it is not flat or a number is not a plain integer: nested
    // objects, arrays, 1.5 and 1e3. The rest is broken JSON, such as half a surrogate pair, text
    // after the closing brace, a trailing comma or a raw newline inside a string.
    for (const char* bad : {"", "{", "[]", R"({"a":{}})", R"({"a":[1]})", R"({"a":1.5})", R"({"a":1e3})",
                            R"({"a":"\x"})", R"({"a":"\ud800"})", R"({"a":1} x)", R"({"a" 1})", R"({"a":1,})",
                            "{\"a\":\"\n\"}", R"({a:1})", "plain text"})
        EXPECT_FALSE(JsonObject::Parse(bad)) << bad;
}

TEST(FlashProgressLine, BarCountsRateAndTimeLeft) {
    Progress p;
    p.label = "COM1";
    p.data = true;
    p.packet = 10;
    p.packets = 21;
    p.packetBytes = 1024;
    // Both figures are rounded down: 10 * 100 / 21 = 47.6 gives 47%, and 10 * 24 / 21 = 11.4 fills
    // 11 of the 24 cells. Until a rate is known, dashes stand in for the speed and the time left,
    // so no division by zero can show.
    EXPECT_EQ(ProgressLine(p, 200), "COM1  [###########.............]  47%  10/21 packets    --.- KiB/s  -:-- left");
    p.bytesPerSecond = 2048;  // 11 packets of 1 KiB left: 5.5 s
    p.retries = 3;
    EXPECT_EQ(ProgressLine(p, 200),
              "COM1  [###########.............]  47%  10/21 packets     2.0 KiB/s  0:06 left  retries 3");
    p.packet = 21;  // the last one acknowledged
    EXPECT_TRUE(ProgressLine(p, 200).starts_with("COM1  [########################] 100%  21/21 packets"));
    // Outside the data phase the caption takes the place of the bar, and the packet counts still
    // held in the struct are not shown.
    p.data = false;
    p.caption = "程序下载--与MCU握手";
    EXPECT_EQ(ProgressLine(p, 200), "COM1  程序下载--与MCU握手");
    EXPECT_EQ(ProgressLine(p, 11), "COM1  程序");  // 6 + 2 + 2 columns; a third character would not fit
    // Part of a second is dropped: 65999 ms is 65 whole seconds, shown as 1:05.
    p.waitedMs = 65 * 1000 + 999;
    EXPECT_EQ(ProgressLine(p, 200), "COM1  程序下载--与MCU握手  1:05");
}

// Values put into a suggested command are quoted, so that none can add a
// command of its own.
TEST(FlashAdvice, QuotesWhatItPutsIntoACommand) {
    // A shell cannot escape a single quote inside single quotes, so "it's" closes the quotes, adds
    // \' and opens them again. The empty value needs '' because otherwise the argument would
    // vanish from the command.
    const struct {
        const char* value;
        const char* quoted;
    } cases[] = {
        {"alice", "alice"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"x;id", "'x;id'"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"$(reboot)", "'$(reboot)'"},
        {"", "''"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellQuoted(c.value), c.quoted) << c.value;
    // 13 is EACCES on Linux. The user's name reaches the suggested command through the same
    // quoting.
    EXPECT_NE(OpenFailureAdvice(13, "/dev/ttyUSB0", {"x;id"}).find("sudo usermod -aG dialout 'x;id'\n"),
              std::string::npos);
}

// The advice on a refused port names the user from the password database,
// never $USER, and tells a missing login from a missing membership.
TEST(FlashAdvice, PermissionAdviceFitsTheUser) {
    const char* user = std::getenv("USER");
    // The value is copied before setenv, which may invalidate the string getenv returned.
    // Afterwards the old pointer is only tested for null, to tell a variable that was unset from
    // one that was empty.
    const std::string previous = user != nullptr ? user : "";
    ::setenv("USER", "someone-else", 1);
    const std::string own = OpenFailureAdvice(13, "/dev/ttyUSB0");
    if (user != nullptr) ::setenv("USER", previous.c_str(), 1);
    else ::unsetenv("USER");
    EXPECT_EQ(own.find("someone-else"), std::string::npos) << own;
    EXPECT_EQ(own.find("$USER"), std::string::npos) << own;
    // What is expected depends on the account running the test: one already listed in the group
    // file gets no usermod line, so the check applies to the others.
    if (!CurrentAdviceUser().inGroupFile) {
        EXPECT_NE(own.find("usermod -aG dialout " + ShellQuoted(CurrentAdviceUser().name)), std::string::npos) << own;
    }

    // With a membership on file that the running login lacks, the advice is to log in again. Once
    // both flags are true, as in the next case, it points to the doctor command. Neither may
    // suggest usermod, since the membership exists already.
    const std::string relogin = OpenFailureAdvice(13, "/dev/ttyUSB0", {"alice", true, false});
    EXPECT_NE(relogin.find("a new login is what is missing"), std::string::npos) << relogin;
    EXPECT_NE(relogin.find("newgrp dialout"), std::string::npos) << relogin;
    EXPECT_EQ(relogin.find("usermod"), std::string::npos) << relogin;
    const std::string member = OpenFailureAdvice(1, "/dev/ttyUSB0", {"alice", true, true});
    EXPECT_NE(member.find("quelb-flash doctor --device /dev/ttyUSB0"), std::string::npos) << member;
    EXPECT_EQ(member.find("usermod"), std::string::npos) << member;
}

// A path that is not UTF-8 still makes valid JSON: U+FFFD in the field,
// the bytes as \xNN beside it.
TEST(FlashJson, PathsThatAreNotUtf8) {
    EXPECT_TRUE(IsUtf8("abc 图像 é"));
    // One example for each way to break UTF-8: a byte that never occurs in it, a sequence cut
    // short, an overlong form of "/", an encoded surrogate, and a code point just above U+10FFFF.
    for (const char* bad : {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"})
        EXPECT_FALSE(IsUtf8(bad)) << bad;
    JsonObject o;
    // Each bad byte is replaced on its own, so \xff\xfe becomes two U+FFFD, while the valid
    // three-byte character after them is kept in both fields.
    o.SetPath("image", "/tmp/\xff\xfe\xe5\x9b\xbe.bin").SetPath("device", "/dev/pts/3");
    const std::string line = o.Serialize();
    const std::optional<JsonObject> back = JsonObject::Parse(line);
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(back->Text("image"), "/tmp/\xef\xbf\xbd\xef\xbf\xbd\xe5\x9b\xbe.bin");
    EXPECT_EQ(back->Text("image_bytes"), "/tmp/\\xff\\xfe\xe5\x9b\xbe.bin");
    // The companion field appears just for a path that needs it; a valid path is stored once.
    EXPECT_FALSE(back->Has("device_bytes"));
}

TEST(FlashAdvice, SaysWhatToDo) {
    EXPECT_NE(OpenFailureAdvice(13, "/dev/ttyUSB0").find("usermod -aG dialout"), std::string::npos);
    EXPECT_NE(OpenFailureAdvice(16, "/dev/ttyUSB0").find("another program holds /dev/ttyUSB0"), std::string::npos);
    // An error the advice has no words for gives an empty string.
    EXPECT_EQ(OpenFailureAdvice(25, "/dev/x"), "");
    EXPECT_NE(HandshakeAdvice(false).find("silent"), std::string::npos);
    EXPECT_NE(HandshakeAdvice(true).find("--baud"), std::string::npos);
}

// A step event as a session makes it: its name and the window's caption.
JsonObject Step(const std::string& port, const std::string& name, std::int64_t atMs, int acknowledged = -1) {
    JsonObject e;
    e.Set("event", "step").Set("port", port).SetNumber("elapsed_ms", atMs).Set("name", name);
    e.Set("caption", "<" + name + ">");
    // The default of -1 leaves the packet fields out, while 0 is a real count: data has begun and
    // nothing is acknowledged yet.
    if (acknowledged >= 0) {
        e.SetNumber("packet", acknowledged).SetNumber("packets", acknowledged).SetNumber("packets_total", 4);
        e.SetNumber("packet_bytes", 1024);
    }
    return e;
}

JsonObject Result(const std::string& port, int code, const std::string& message, const std::string& advice = {},
                  const std::string& text = {}) {
    JsonObject e;
    e.Set("event", "result").Set("port", port).SetNumber("code", code).Set("message", message);
    // An empty advice or text is left out of the event, not sent as an empty field.
    if (!advice.empty()) e.Set("advice", advice);
    if (!text.empty()) e.Set("text", text);
    return e;
}

TEST(FlashTextSink, PlainLinesForOneDeviceAndLabelledLinesForSeveral) {
    std::ostringstream out, err;
    TextSink one(out, err, {}, {"COM1"});
    // The repeated handshake step must give one line, not two.
    for (const char* name : {"handshake", "handshake", "product_id"}) one.Event(Step("COM1", name, 0));
    // The text names the packet under way, one more than those acknowledged: 1 acknowledged of 4
    // reads "packet 2 of 4".
    one.Event(Step("COM1", "data", 0, 1));
    one.Event(Result("COM1", 0, "done"));
    EXPECT_EQ(out.str(), "handshake with the device\nchecking the product ID\ndownloading packet 2 of 4\ndone\n");

    std::ostringstream out2, err2;
    TextSink two(out2, err2, {.language = Language::Chinese}, {"COM1", "COM2"});
    // In Chinese the step's caption is printed, here <x>. Steps go to the first stream; notes,
    // failures and each line of the advice go to the second with the port in front. Once COM2 has
    // its result, its later step is dropped.
    two.Event(Step("COM2", "x", 0));
    two.Event(Step("COM1", "y", 0));
    two.Note("COM2", "crashed");
    two.Event(Result("COM2", 7, "failed", "do this\nand that"));
    two.Event(Step("COM2", "after the end", 0));
    EXPECT_EQ(out2.str(), "COM2: <x>\nCOM1: <y>\n");
    EXPECT_EQ(err2.str(), "COM2: crashed\nCOM2: failed\nCOM2: do this\nCOM2: and that\n");
}

// English alone, or the window's text first with the English beside where
// it says more; -q keeps a success to one line.
TEST(FlashTextSink, TheResultInEachLanguage) {
    // A code other than 0 moves the message to the error stream and names the program and the
    // port. Quiet shortens a success but not a failure: the last case still prints both languages.
    const struct {
        Language language;
        bool quiet;
        int code;
        const char* out;
        const char* err;
    } cases[] = {
        {Language::English, false, 0, "downloaded 4 packets\n", ""},
        {Language::English, true, 0, "downloaded 4 packets\n", ""},
        {Language::Chinese, false, 0, "程序下载成功 (downloaded 4 packets)\n", ""},
        {Language::Chinese, true, 0, "程序下载成功\n", ""},
        {Language::English, false, 8, "", "quelb-flash: COM1: downloaded 4 packets\n"},
        {Language::Chinese, true, 8, "", "quelb-flash: COM1: 程序下载成功 (downloaded 4 packets)\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        TextSink sink(out, err, {.quiet = c.quiet, .language = c.language}, {"COM1"});
        sink.Event(Result("COM1", c.code, "downloaded 4 packets", {}, "程序下载成功"));
        EXPECT_EQ(out.str(), c.out) << c.quiet << c.code;
        EXPECT_EQ(err.str(), c.err) << c.quiet << c.code;
    }
}

// The handshake's line counts the time without an answer; after
// kHandshakeHintMs one hint says what to check, and the live line is
// drawn again below it.
TEST(FlashTextSink, AnUnansweredHandshakeShowsItsTimeAndOneHint) {
    std::ostringstream out, err;
    TextSink sink(out, err, {true, 200}, {"COM1"});
    sink.Event(Step("COM1", "start", 1000));
    // The wait is counted from the first step at 1000 ms, not from 0. One millisecond short of the
    // limit is still shown as 0:04, and no hint appears.
    sink.Event(Step("COM1", "handshake", 1000 + kHandshakeHintMs - 1));
    EXPECT_TRUE(out.str().ends_with("COM1  handshake with the device  0:04")) << out.str();
    EXPECT_EQ(err.str(), "");
    for (const std::int64_t at : {kHandshakeHintMs, 3 * kHandshakeHintMs})
        sink.Event(Step("COM1", "handshake", 1000 + at));
    // Both later events are past the limit, yet the hint is there once.
    EXPECT_EQ(err.str(), "quelb-flash: COM1: " + HandshakeHint() + "\n");
    // The line is cleared first, so that the hint does not land on the end of it, and then drawn
    // again at 0:05. The second event redraws it at 0:15 with no hint between.
    EXPECT_TRUE(out.str().ends_with("\r\x1b[2K\r\x1b[2KCOM1  handshake with the device  0:05\r\x1b[2KCOM1  "
                                    "handshake with the device  0:15"))
        << out.str();
    for (const char* what :
         {"powered", "bootloader", "TX and RX are crossed", "ground", "--baud", "quelb-flash doctor"})
        EXPECT_NE(HandshakeHint().find(what), std::string::npos) << what;
    sink.Event(Step("COM1", "product_id", 20000));
    EXPECT_TRUE(out.str().ends_with("COM1  checking the product ID")) << "no time once the device answered";
}

TEST(FlashTextSink, LiveLinesOnATerminal) {
    std::ostringstream out, err;
    TextSink one(out, err, {true, 200}, {"COM1"});
    // The step with 0 acknowledged sets the starting point of the rate; the next one adds 2048
    // bytes in 1000 ms.
    one.Event(Step("COM1", "data", 0, 0));
    one.Event(Step("COM1", "data", 1000, 2));  // two packets in one second: 2 KiB/s, 2 left
    EXPECT_TRUE(
        out.str().ends_with("\r\x1b[2KCOM1  [############............]  50%  2/4 packets     2.0 KiB/s  0:01 left"))
        << out.str();
    JsonObject result = Result("COM1", 0, "done");
    // No step reports the last packets, so the result has to carry the final count. Without it the
    // bar would stop at 50%.
    result.SetNumber("packets", 4).SetNumber("packets_total", 4);
    one.Event(result);
    EXPECT_TRUE(out.str().ends_with(
        "\r\x1b[2KCOM1  [########################] 100%  4/4 packets     2.0 KiB/s  0:00 left\ndone\n"))
        << "the last acknowledgement fills the bar: " << out.str();

    std::ostringstream out2, err2;
    TextSink two(out2, err2, {true, 200}, {"COM1", "COM2"});
    two.Event(Step("COM1", "write_id", 0));
    two.Event(Result("COM2", 8, "refused", "advice"));
    // Each port gets a line at the start, and the cursor rests below the last one. An update moves
    // up to its port's line, rewrites it and moves back down by the same number: 2 for COM1, 1 for
    // COM2. Any other text printed meanwhile would shift the lines and spoil these distances.
    EXPECT_EQ(out2.str(), "COM1\nCOM2\n\x1b[2A\r\x1b[2KCOM1  writing the unique ID\x1b[2B\r"
                          "\x1b[1A\r\x1b[2KCOM2  refused  (exit 8)\x1b[1B\r");
    EXPECT_EQ(err2.str(), "");  // advice waits until the live lines are done
    two.Finish();
    EXPECT_EQ(err2.str(), "COM2: advice\n");
}

TEST(FlashRecord, OneLineWithTheTimeAndWithoutTheEventFields) {
    JsonObject r = Result("COM3", 0, "ok");
    r.SetNumber("elapsed_ms", 5).SetNull("hw_after");
    // The schema and the time are put in front, "event" and "elapsed_ms" are dropped, and a null
    // field is kept as null. The time is passed in, so 0 gives the start of 1970 in UTC.
    EXPECT_EQ(RecordLine(r, 0),
              R"({"schema":1,"time":"1970-01-01T00:00:00Z","port":"COM3","code":0,"message":"ok","hw_after":null})");
}

// A record that is a link (to a file, to nothing, to /dev/null), a FIFO or a
// folder ends the run with exit 12 before any port is looked at; the FIFO
// does not hold it, and every target is left as it was.
TEST(FlashRecord, OnlyARegularFileIsARecordAndTheRestIsLeftAlone) {
    namespace fs = std::filesystem;
    quelb::testing::TempDir dir;
    const std::string file = dir.Path() + "/kept.jsonl";
    quelb::testing::WriteBytes(file, {'{', '}', '\n'});
    dir.Link("link.jsonl", file);
    dir.Link("dangling.jsonl", dir.Path() + "/missing.jsonl");
    dir.Link("null.jsonl", "/dev/null");
    dir.Make("folder.jsonl");
    ASSERT_EQ(::mkfifo((dir.Path() + "/fifo.jsonl").c_str(), 0600), 0);
    for (const char* name : {"link.jsonl", "dangling.jsonl", "null.jsonl", "fifo.jsonl", "folder.jsonl"}) {
        const std::string record = dir.Path() + "/" + name;
        // Opening a FIFO for writing can block until a reader comes. If that happened, timeout
        // would end the run after 20 seconds with its own exit code, and the comparison below
        // would fail. The test makes no image of this name, yet the code expected is the record's.
        const quelb::testing::RunResult r = quelb::testing::RunProgram(
            "timeout", {"20", QUELB_FLASH_PROGRAM, "download", "no-image.bin", "--port", "COM1", "--record", record});
        EXPECT_EQ(r.code, kExitRecordFailed) << name << ": " << r.output;
        EXPECT_NE(r.output.find("cannot append to the record " + record + ": "), std::string::npos) << r.output;
    }
    EXPECT_EQ(quelb::testing::ReadText(file), "{}\n");
    // Reading the links themselves shows that none was replaced by a regular file.
    EXPECT_EQ(fs::read_symlink(dir.Path() + "/link.jsonl"), file);
    EXPECT_EQ(fs::read_symlink(dir.Path() + "/dangling.jsonl"), dir.Path() + "/missing.jsonl");
    EXPECT_EQ(fs::read_symlink(dir.Path() + "/null.jsonl"), "/dev/null");
    // Opening the dangling link with creation allowed could have made its target. symlink_status
    // looks at the path itself and follows no link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() + "/missing.jsonl")));
    EXPECT_TRUE(fs::is_fifo(dir.Path() + "/fifo.jsonl"));
    EXPECT_TRUE(fs::is_empty(dir.Path() + "/folder.jsonl"));

    // Open returns the errno value itself, with 0 for success. ELOOP is what a POSIX open reports
    // for a link it was told not to follow.
    for (const auto& [name, error] : {std::pair{"link.jsonl", ELOOP}, {"dangling.jsonl", ELOOP}, {"folder.jsonl", EISDIR}})
        EXPECT_EQ(RecordFile().Open(dir.Path() + "/" + name), error) << name;
}

// Lines are added to what the file holds; a missing one is made by the check.
TEST(FlashRecord, AppendsLinesToARegularFile) {
    quelb::testing::TempDir dir;
    const std::string record = dir.Path() + "/r.jsonl";
    {
        // The inner scope destroys the first RecordFile before the second opens the same path, as
        // two separate runs would.
        RecordFile file;
        ASSERT_EQ(file.Open(record), 0);
        // Open alone has created the file, still empty, before any line is appended.
        EXPECT_EQ(quelb::testing::ReadText(record), "");
        EXPECT_EQ(file.Append(R"({"n":1})"), 0);
    }
    RecordFile again;
    ASSERT_EQ(again.Open(record), 0);
    EXPECT_EQ(again.Append(R"({"n":2})"), 0);
    // Append ends each line with a newline itself, and the second Open has not cut off the first
    // line.
    EXPECT_EQ(quelb::testing::ReadText(record), "{\"n\":1}\n{\"n\":2}\n");
}

}  // namespace
}  // namespace quelb::flash
