// The --log lines as a reader takes them: each one JSON object that parses
// back, with the schema first, every field of its kind in order and of its
// type, and the device's version texts as UTF-8.
#include "tools/devsim/event_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>

#include "tests/support/temp_dir.h"
#include "tests/tools/devsim/requests.h"
#include "tools/devsim/responder.h"

namespace quelb::devsim::test {
namespace {

using Json = nlohmann::ordered_json;
using Keys = std::vector<std::string>;

// Steps far enough apart that every answer is due by the next one.
constexpr std::uint64_t kStepUs = 1'000'000;

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(log.Open(path), 0); }

    // Feeds each chunk at its own moment and sends the answers due by the
    // next, the first of them failing with `failFirst` when it is not 0.
    void Run(const LineFaults& faults, const std::vector<Bytes>& chunks, int failFirst = 0) {
        Responder responder(BootloaderConfig{}, faults, log);
        for (const Bytes& chunk : chunks) {
            responder.Receive(chunk.data(), chunk.size(), now);
            now += kStepUs;
            for (const OutgoingWrite& write : responder.TakeDue(now))
                responder.Sent(write, now, std::exchange(failFirst, 0));
        }
    }

    // Every line written; one that is not an object with the schema first
    // fails the test.
    std::vector<Json> Lines() const {
        std::ifstream in(path);
        std::vector<Json> lines;
        for (std::string text; std::getline(in, text);) {
            Json line = Json::parse(text, nullptr, false);
            if (!line.is_object() || line.empty()) {
                ADD_FAILURE() << "not a JSON object: " << text;
                continue;
            }
            EXPECT_EQ(line.begin().key(), "schema") << text;
            EXPECT_EQ(line["schema"], 1) << text;
            lines.push_back(line);
        }
        return lines;
    }

    static Keys KeysOf(const Json& line) {
        Keys keys;
        for (auto it = line.begin(); it != line.end(); ++it) keys.push_back(it.key());
        return keys;
    }

    quelb::testing::TempDir dir;
    const std::string path = dir.Path() + "/log.jsonl";
    EventLog log;
    std::uint64_t now = 0;
};

TEST_F(EventLogTest, AVersionTextWithQuotesBackslashesANewlineAndCjkComesBackAsUtf8) {
    // 版本 ("version") in code page 936, after a quote, a backslash and a line feed.
    const std::string hardware = "Q\"\\\n\xB0\xE6\xB1\xBE";
    const Bytes program = Program(100);
    Run(LineFaults{}, {SetVersions(hardware, "SW-2", 100), DataPacket(0, program), Reset()});

    const std::vector<Json> lines = Lines();
    ASSERT_FALSE(lines.empty());
    Json reset = lines.back();
    EXPECT_EQ(reset["event"], "reset");
    EXPECT_EQ(reset["hw"], "Q\"\\\n版本");
    EXPECT_EQ(reset["sw"], "SW-2");
    EXPECT_EQ(reset["bytes"], 100);
    EXPECT_EQ(reset["crc16"], Crc16(program.data(), 100));
}

TEST_F(EventLogTest, EveryKindOfLineHasItsFieldsInOrder) {
    auto with = [](double LineFaults::*share) {
        LineFaults f;
        f.*share = 1;
        f.delayMs = 40;
        return f;
    };
    LineFaults silent;
    silent.silent = true;
    const Bytes noise{0x11, 0x22};
    Run(LineFaults{}, {Join({noise, Handshake()}), DataPacket(2048, {1, 2, 3}), Reset()}, EIO);
    Run(LineFaults{}, {Handshake()});
    for (double LineFaults::*share :
         {&LineFaults::drop, &LineFaults::corrupt, &LineFaults::split, &LineFaults::duplicate, &LineFaults::delay})
        Run(with(share), {Handshake()});
    Run(silent, {Handshake()});

    const Keys head{"schema", "t_ms", "dir", "kind", "event"};
    const auto plus = [&](const Keys& rest) {
        Keys all = head;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const std::map<std::string, Keys> expected = {
        {"in", plus({"retry", "len", "packet", "hex"})},
        {"out", plus({"len", "packet", "hex"})},
        {"reset", plus({"bytes", "packets", "retries", "crc16", "hw", "sw"})},
        {"write-failed", plus({"errno", "len", "packet", "hex"})},
        {"dropped", plus({"len", "packet", "hex"})},
        {"silent", plus({"len", "packet", "hex"})},
        {"corrupted", plus({"byte"})},
        {"split", plus({"at", "pause_ms"})},
        {"duplicated", head},
        {"delayed", plus({"ms"})},
    };
    std::map<std::string, Keys> seen;
    for (Json line : Lines()) {
        // A frame by its direction, an event by its name.
        const std::string which = line["event"].is_null() ? line.value("dir", "") : line.value("event", "");
        const auto want = expected.find(which);
        ASSERT_NE(want, expected.end()) << line;
        EXPECT_EQ(KeysOf(line), want->second) << line;
        seen[which] = KeysOf(line);
    }
    EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(EventLogTest, NumbersAreNumbersAndWhatDoesNotApplyIsNull) {
    const Bytes noise{0x11, 0x22};
    Run(LineFaults{}, {Join({noise, Handshake()}), DataPacket(2048, {1, 2, 3}), Reset()}, EIO);
    std::map<std::string, Json> in;  // by kind
    std::vector<Json> failed;
    for (Json line : Lines()) {
        EXPECT_TRUE(line["t_ms"].is_number()) << line;
        if (line.contains("len")) {
            EXPECT_TRUE(line["len"].is_number_unsigned()) << line;
        }
        if (line["dir"] == "in" && line["event"].is_null()) in[line["kind"]] = line;
        if (line["event"] == "write-failed") failed.push_back(line);
    }
    ASSERT_EQ(in.count("noise"), 1u);
    EXPECT_TRUE(in["noise"]["retry"].is_null());
    EXPECT_TRUE(in["noise"]["packet"].is_null());
    EXPECT_EQ(in["noise"]["hex"], "1122");
    EXPECT_EQ(in["handshake"]["retry"], false);
    EXPECT_TRUE(in["handshake"]["packet"].is_null());
    EXPECT_EQ(in["data"]["packet"], 2);
    EXPECT_EQ(in["data"]["len"], DataPacket(2048, {1, 2, 3}).size());
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["errno"], EIO);
    EXPECT_EQ(failed[0]["kind"], "handshake");
}

}  // namespace
}  // namespace quelb::devsim::test
