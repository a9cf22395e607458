// The station's serial numbers: plans checked before a port is touched, IDs
// given out once across restarts, and the state file beside the record.
#include "tools/flash/serial_numbers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace quelb::flash {
namespace {

using quelb::testing::ReadText;

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

SerialPlan TemplatePlan(const std::string& text, std::uint64_t start = 1, bool reuseFailed = false) {
    SerialPlan plan;
    plan.kind = SerialPlan::Kind::Template;
    plan.templateText = text;
    plan.start = start;
    plan.reuseFailed = reuseFailed;
    return plan;
}

SerialPlan ListPlan(const std::string& path, bool reuseFailed = false) {
    SerialPlan plan;
    plan.kind = SerialPlan::Kind::List;
    plan.listPath = path;
    plan.reuseFailed = reuseFailed;
    return plan;
}

class SerialNumbersTest : public ::testing::Test {
protected:
    std::optional<SerialNumbers> OpenGood(const SerialPlan& plan) {
        std::string error;
        std::optional<SerialNumbers> numbers = SerialNumbers::Open(plan, state, error);
        EXPECT_TRUE(numbers) << error;
        return numbers;
    }
    std::string NextGood(SerialNumbers& numbers) {
        std::string error;
        std::optional<std::string> id = numbers.Next(error);
        EXPECT_TRUE(id) << error;
        return id.value_or("");
    }
    nlohmann::json State() const { return nlohmann::json::parse(ReadText(state), nullptr, false); }
    std::string List(const std::string& text) {
        const std::string path = dir.Path() + "/ids.txt";
        WriteText(path, text);
        return path;
    }

    quelb::testing::TempDir dir;
    std::string state = dir.Path() + "/record.jsonl.serials.json";
};

TEST(SerialPlanCheck, Templates) {
    struct Case {
        const char* text;
        std::uint64_t start;
        const char* reason;  // "" for a good template
    } cases[] = {
        {"SN{06}", 1, ""},
        {"{4}", 0, ""},
        {"A{4}-B", 1, ""},
        {"{16}", 1, ""},
        {"序列{04}", 1, ""},  // 4 + 4 bytes
        {"SN{1}", 9, ""},
        {"SN{20}", 1, "--serial SN{20}: the IDs would be 22 bytes; the ID field holds 16"},
        {"序列号批次{07}", 1, "the IDs would be 17 bytes"},
        {"SN{02}", 100, "--serial-start 100 has more than 2 digits"},
        {"SN", 1, "no counter"},
        {"SN{2}{2}", 1, "more than one counter"},
        {"SN}{2}", 1, "stray brace"},
        {"SN{4", 1, "'{' without '}'"},
        {"SN{x}", 1, "{x} is not a counter"},
        {"SN{0}", 1, "at least 1 digit"},
        {"SN😀{4}", 1, "has a character that code page 936 does not have"},
        {"SN\t{4}", 1, "has a control character"},
    };
    for (const Case& c : cases) {
        const std::string reason = CheckSerialPlan(TemplatePlan(c.text, c.start));
        if (*c.reason == '\0')
            EXPECT_EQ(reason, "") << c.text;
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << " gave: " << reason;
    }
}

TEST(SerialPlanCheck, Lists) {
    quelb::testing::TempDir dir;
    const std::string path = dir.Path() + "/ids.txt";
    struct Case {
        const char* text;
        const char* reason;  // after "--serial-list <path>: "; "" for a good list
    } cases[] = {
        {"# batch 7\nA1\r\n\nA2  \n \t\n#A1\n", ""},
        {"\xEF\xBB\xBF" "A1\nA2", ""},
        {"A1\n12345678901234567\n", "line 2 '12345678901234567' is 17 bytes in code page 936; the ID field holds 16"},
        {"一二三四五六七八九\n", "line 1 '一二三四五六七八九' is 18 bytes in code page 936; the ID field holds 16"},
        {"A1\nB\nA1 \r\n", "line 3 'A1' repeats line 1"},
        {"A\tB\n", "line 1 'A\\x09B' has a control character"},
        {"\xFF\xFE\n", "line 1 '\\xff\\xfe' is not UTF-8"},
        {"# nothing yet\n\n", "no IDs in the file"},
    };
    for (const Case& c : cases) {
        WriteText(path, c.text);
        const std::string reason = CheckSerialPlan(ListPlan(path));
        if (*c.reason == '\0')
            EXPECT_EQ(reason, "") << c.text;
        else
            EXPECT_EQ(reason, "--serial-list " + path + ": " + c.reason) << c.text;
    }
    EXPECT_EQ(CheckSerialPlan(ListPlan(dir.Path() + "/none.txt")),
              "cannot read --serial-list " + dir.Path() + "/none.txt: No such file or directory");
}

TEST_F(SerialNumbersTest, CounterRunGoesOnAfterARestart) {
    {
        std::optional<SerialNumbers> numbers = OpenGood(TemplatePlan("SN{04}"));
        ASSERT_TRUE(numbers);
        for (const char* expected : {"SN0001", "SN0002"}) {
            const std::string id = NextGood(*numbers);
            EXPECT_EQ(id, expected);
            EXPECT_EQ(numbers->Finished(id, true), 0);
        }
        EXPECT_TRUE(numbers->Written("SN0001"));
    }
    std::optional<SerialNumbers> again = OpenGood(TemplatePlan("SN{04}"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Written("SN0002"));
    EXPECT_FALSE(again->Written("SN0003"));
    EXPECT_EQ(NextGood(*again), "SN0003");
}

TEST_F(SerialNumbersTest, StateIsOnDiskBeforeNextReturns) {
    std::optional<SerialNumbers> numbers = OpenGood(TemplatePlan("SN{04}", 41));
    ASSERT_TRUE(numbers);
    const std::string id = NextGood(*numbers);
    EXPECT_EQ(id, "SN0041");
    EXPECT_EQ(State()["next"], 42);
    EXPECT_EQ(State()["reserved"], nlohmann::json::array({"SN0041"}));
    EXPECT_EQ(numbers->Finished(id, true), 0);
    EXPECT_EQ(State()["written"], nlohmann::json::array({"SN0041"}));
    EXPECT_EQ(State()["reserved"], nlohmann::json::array());
}

TEST_F(SerialNumbersTest, FailedOrUnfinishedIdIsGivenAgainOnlyWithReuseFailed) {
    struct Case {
        bool list;
        bool reuseFailed;
        bool stopped;  // the station stopped during the download, instead of a failed download
        const char* second;
    } cases[] = {
        {false, false, false, "SN0002"}, {false, true, false, "SN0001"},
        {false, false, true, "SN0002"},  {false, true, true, "SN0001"},
        {true, false, false, "B"},       {true, true, false, "A"},
        {true, false, true, "B"},        {true, true, true, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "list " << c.list << " reuse " << c.reuseFailed << " stopped " << c.stopped);
        std::filesystem::remove(state);
        const SerialPlan plan = c.list ? ListPlan(List("A\nB\nC\n"), c.reuseFailed) : TemplatePlan("SN{04}", 1, c.reuseFailed);
        std::optional<SerialNumbers> numbers = OpenGood(plan);
        ASSERT_TRUE(numbers);
        EXPECT_EQ(NextGood(*numbers), c.list ? "A" : "SN0001");
        if (c.stopped) {
            numbers = OpenGood(plan);
            ASSERT_TRUE(numbers);
        } else {
            EXPECT_EQ(numbers->Finished(c.list ? "A" : "SN0001", false), 0);
        }
        EXPECT_EQ(NextGood(*numbers), c.second);
    }
}

TEST_F(SerialNumbersTest, ListIsUsedUp) {
    const SerialPlan plan = ListPlan(List("A\nB\n"));
    {
        std::optional<SerialNumbers> numbers = OpenGood(plan);
        ASSERT_TRUE(numbers);
        EXPECT_EQ(numbers->Finished(NextGood(*numbers), true), 0);
    }
    std::optional<SerialNumbers> numbers = OpenGood(plan);
    ASSERT_TRUE(numbers);
    EXPECT_EQ(NextGood(*numbers), "B");
    std::string error;
    EXPECT_FALSE(numbers->Next(error));
    EXPECT_EQ(error, "--serial-list " + plan.listPath + ": every ID has been used");
}

TEST_F(SerialNumbersTest, CounterRunsOutOfDigits) {
    std::optional<SerialNumbers> numbers = OpenGood(TemplatePlan("SN{1}", 8));
    ASSERT_TRUE(numbers);
    EXPECT_EQ(NextGood(*numbers), "SN8");
    EXPECT_EQ(NextGood(*numbers), "SN9");
    std::string error;
    EXPECT_FALSE(numbers->Next(error));
    EXPECT_NE(error.find("the counter has passed 9"), std::string::npos) << error;
}

TEST_F(SerialNumbersTest, TakeRefusesAnIdThatCannotGoOut) {
    SerialPlan scan;
    scan.kind = SerialPlan::Kind::Scan;
    {
        std::optional<SerialNumbers> numbers = OpenGood(scan);
        ASSERT_TRUE(numbers);
        std::string error;
        EXPECT_TRUE(numbers->Take("U-1", error)) << error;
        EXPECT_FALSE(numbers->Take("U-1", error));
        EXPECT_NE(error.find("is given to a unit being flashed"), std::string::npos) << error;
        EXPECT_EQ(numbers->Finished("U-1", true), 0);
    }
    std::optional<SerialNumbers> numbers = OpenGood(scan);
    ASSERT_TRUE(numbers);
    const std::pair<std::string, std::string> refused[] = {
        {"U-1", "ID 'U-1' was written into a unit before"},
        {"12345678901234567", "ID '12345678901234567' is 17 bytes in code page 936; the ID field holds 16"},
        {"", "ID '' is empty"},
        {"U-2\r", "ID 'U-2\\x0d' has a control character"},
    };
    for (const auto& [id, reason] : refused) {
        std::string error;
        EXPECT_FALSE(numbers->Take(id, error)) << id;
        EXPECT_EQ(error, reason);
    }
}

TEST_F(SerialNumbersTest, CounterSkipsATakenId) {
    std::optional<SerialNumbers> numbers = OpenGood(TemplatePlan("SN{04}"));
    ASSERT_TRUE(numbers);
    std::string error;
    EXPECT_TRUE(numbers->Take("SN0002", error)) << error;
    EXPECT_EQ(NextGood(*numbers), "SN0001");
    EXPECT_EQ(NextGood(*numbers), "SN0003");
}

TEST_F(SerialNumbersTest, StateIsNeverFollowedThroughASymbolicLink) {
    const std::string target = dir.Path() + "/elsewhere.json";
    WriteText(target, "{}");
    std::string error;
    std::filesystem::create_symlink(target, state);
    EXPECT_FALSE(SerialNumbers::Open(TemplatePlan("SN{04}"), state, error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;

    std::filesystem::remove(state);
    std::optional<SerialNumbers> numbers = OpenGood(TemplatePlan("SN{04}"));
    ASSERT_TRUE(numbers);
    std::filesystem::create_symlink(target, state);
    EXPECT_FALSE(numbers->Next(error));
    EXPECT_EQ(error, "cannot write the serial state " + state +
                         ": is a symbolic link; nothing was written; ID 'SN0001' was not given out");
    EXPECT_EQ(ReadText(target), "{}");
    EXPECT_TRUE(std::filesystem::is_symlink(state));

    std::filesystem::remove(state);
    EXPECT_EQ(NextGood(*numbers), "SN0001");  // the refused one was not used up
}

TEST_F(SerialNumbersTest, StateThatDoesNotParseIsAnError) {
    for (const char* text : {"", "{", "[]", R"({"next": -1})", R"({"next": 1.5})", R"({"written": [1]})",
                             R"({"reserved": "A"})"}) {
        WriteText(state, text);
        std::string error;
        EXPECT_FALSE(SerialNumbers::Open(TemplatePlan("SN{04}"), state, error)) << text;
        EXPECT_NE(error.find("the serial state " + state + " does not parse"), std::string::npos) << error;
    }
}

TEST(SerialStatePath, BesideTheRecordOrInTheCurrentFolder) {
    EXPECT_EQ(SerialStatePath(std::string("/var/station/units.jsonl")), "/var/station/units.jsonl.serials.json");
    EXPECT_EQ(SerialStatePath(std::nullopt), "quelb-station.serials.json");
}

// Peek names the ID a lane's run may write without giving it out, none
// that another lane holds; Claim gives it out as Next would, and the
// counter goes on past it, whichever lane claims first.
TEST_F(SerialNumbersTest, APeekedIdIsGivenOutOnlyWhenClaimed) {
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "list" : "template");
        std::filesystem::remove(state);
        std::optional<SerialNumbers> numbers =
            OpenGood(list ? ListPlan(List("SN0001\nSN0002\nSN0003\n")) : TemplatePlan("SN{04}"));
        ASSERT_TRUE(numbers);
        std::string error;
        const std::optional<std::string> first = numbers->Peek({}, error);
        const std::optional<std::string> second = numbers->Peek({"SN0001"}, error);
        ASSERT_TRUE(first && second) << error;
        EXPECT_EQ(*first, "SN0001");
        EXPECT_EQ(*second, "SN0002");
        EXPECT_FALSE(std::filesystem::exists(state)) << "a peek writes nothing";
        ASSERT_TRUE(numbers->Claim(*second, error)) << error;
        EXPECT_FALSE(numbers->Claim(*second, error)) << "given out once";
        EXPECT_NE(error.find("SN0002"), std::string::npos) << error;
        EXPECT_EQ(State()["reserved"], nlohmann::json::array({"SN0002"}));
        EXPECT_EQ(NextGood(*numbers), "SN0001");
        EXPECT_EQ(NextGood(*numbers), "SN0003");
    }
}

}  // namespace
}  // namespace quelb::flash
