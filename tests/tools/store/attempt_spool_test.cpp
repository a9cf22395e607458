#include "tools/store/attempt_spool.h"

#include <gtest/gtest.h>

namespace quelb::store {
namespace {

SpooledAttempt Entry(const std::string& id, std::optional<std::string> serial = std::nullopt,
                     SerialState state = SerialState::Used) {
    SpooledAttempt e;
    e.attempt.attemptId = id;
    e.attempt.station = "st1";
    e.attempt.unitKey = "U-" + id;
    e.attempt.result = kResultSuccess;
    e.attempt.code = 0;
    e.attempt.startedMs = 1000;
    e.attempt.durationMs = 20;
    e.attempt.serial = serial;
    e.serial = std::move(serial);
    e.serialState = state;
    return e;
}

TEST(SpoolLine, AFullEntryComesBackAsItWent) {
    SpooledAttempt e;
    Attempt& a = e.attempt;
    a = {"a-1", "st-ß", "run-7", "DEV\"1\\", UnitKeyKind::UsbSerial, "SN000042", "slot 3", "1-2.4", "ab12",
         4294967295, "hw1", "sw1", "hw2", "sw2 ✓", "flash_failed", -7, "Gerät antwortet nicht\nmehr",
         1735689600123, 45000, "Opérateur", "1.2.3"};
    e.serial = "SN000042";
    e.serialState = SerialState::Failed;
    const std::string line = SpoolLine(e);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const std::optional<SpooledAttempt> back = SpooledAttemptOfLine(line);
    ASSERT_TRUE(back);
    const Attempt& b = back->attempt;
    EXPECT_EQ(b.attemptId, a.attemptId);
    EXPECT_EQ(b.station, a.station);
    EXPECT_EQ(b.runId, a.runId);
    EXPECT_EQ(b.unitKey, a.unitKey);
    EXPECT_EQ(b.keyKind, a.keyKind);
    EXPECT_EQ(b.serial, a.serial);
    EXPECT_EQ(b.slot, a.slot);
    EXPECT_EQ(b.socket, a.socket);
    EXPECT_EQ(b.imageSha256, a.imageSha256);
    EXPECT_EQ(b.imageCrc, a.imageCrc);
    EXPECT_EQ(b.hwBefore, a.hwBefore);
    EXPECT_EQ(b.swBefore, a.swBefore);
    EXPECT_EQ(b.hwAfter, a.hwAfter);
    EXPECT_EQ(b.swAfter, a.swAfter);
    EXPECT_EQ(b.result, a.result);
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(b.reason, a.reason);
    EXPECT_EQ(b.startedMs, a.startedMs);
    EXPECT_EQ(b.durationMs, a.durationMs);
    EXPECT_EQ(b.operatorName, a.operatorName);
    EXPECT_EQ(b.toolVersion, a.toolVersion);
    EXPECT_EQ(back->serial, e.serial);
    EXPECT_EQ(back->serialState, SerialState::Failed);

    // A bare entry keeps its optionals empty.
    const std::optional<SpooledAttempt> bare =
        SpooledAttemptOfLine(R"({"attempt_id":"a","unit_key":"U","key_kind":"socket"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->attempt.keyKind, UnitKeyKind::Socket);
    EXPECT_FALSE(bare->attempt.result || bare->attempt.code || bare->serial);
}

TEST(SpoolLine, WhatIsNoEntryGivesNone) {
    const char* const lines[] = {
        "",
        "{\"attempt_id\":\"a\",\"uni",
        "[1,2]",
        R"("text")",
        R"({"unit_key":"U","key_kind":"device_id"})",
        R"({"attempt_id":"","unit_key":"U","key_kind":"device_id"})",
        R"({"attempt_id":"a","key_kind":"device_id"})",
        R"({"attempt_id":"a","unit_key":"U"})",
        R"({"attempt_id":"a","unit_key":"U","key_kind":"barcode"})",
        R"({"attempt_id":"a","unit_key":"U","key_kind":"device_id","code":"7"})",
        R"({"attempt_id":"a","unit_key":"U","key_kind":"device_id","result":1})",
        R"({"attempt_id":"a","unit_key":"U","key_kind":"device_id","serial_state":"lost"})",
    };
    for (const char* line : lines) EXPECT_FALSE(SpooledAttemptOfLine(line)) << line;
}

TEST(SpoolLine, ATextThatIsNoUtf8LosesItsBadBytesNotTheEntry) {
    SpooledAttempt e = Entry("a1");
    e.attempt.reason = std::string("bad \xff byte");
    const std::optional<SpooledAttempt> back = SpooledAttemptOfLine(SpoolLine(e));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->attempt.attemptId, "a1");
    EXPECT_NE(back->attempt.reason, e.attempt.reason);
}

}  // namespace
}  // namespace quelb::store
