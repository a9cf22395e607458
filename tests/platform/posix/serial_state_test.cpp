/*
 * Checks that line settings survive a round trip through the device, and that a refused request
 * fails with an errno value and changes nothing. The settings tests read the current DCB, alter a
 * few fields, apply it and read the state again into a second DCB, so the comparison sees what the
 * device reports and not what was asked. The last test turns to the queue counts, the purge flags
 * and the modem lines.
 */
#include "tests/platform/posix/pty_fixture.h"

namespace plat::test {
namespace {

using StateTest = PtyTest;

TEST_F(StateTest, EveryListedRateIsSetAndReadBack) {
    // Rates such as 14400, 56000 and 250000 have no speed constant in Linux termios, so a mapping
    // built on those constants alone would fail here.
    const DWORD rates[] = {110,   300,   600,    1200,   2400,   4800,   9600,
                           14400, 19200, 38400,  56000,  57600,  115200, 128000,
                           230400, 250000, 256000, 460800, 921600, 1000000, 4000000};
    for (const DWORD rate : rates) {
        SCOPED_TRACE(rate);
        DCB dcb;
        // Starting from the current state keeps the fields this test does not set.
        ASSERT_TRUE(device_->GetCommState(&dcb));
        dcb.BaudRate = rate;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        ASSERT_TRUE(device_->SetCommState(dcb)) << "errno " << GetLastError();
        DCB back;
        ASSERT_TRUE(device_->GetCommState(&back));
        EXPECT_EQ(back.DCBlength, kDcbLength);
        EXPECT_EQ(back.BaudRate, rate);
        EXPECT_EQ(back.ByteSize, 8);
        EXPECT_EQ(back.Parity, NOPARITY);
        EXPECT_EQ(back.StopBits, ONESTOPBIT);
    }
}

// A pseudo-terminal has no low-latency setting: the request fails and
// leaves the line as it was.
TEST_F(StateTest, LowLatencyIsRefusedWhereTheDriverHasNoSuchSetting) {
    EXPECT_FALSE(device_->RequestLowLatency());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOTTY));
    // With these values a read takes what is waiting and returns at once, hence the wait for both
    // bytes before it.
    SetTimeouts(MAXDWORD, 0, 0);
    Send("ok");
    ASSERT_TRUE(WaitForInput(2));
    char buffer[4] = {};
    DWORD read = 0;
    ASSERT_TRUE(device_->Read(buffer, sizeof buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "ok");
}

// A pseudo-terminal silently drops parity and short characters; those, and
// frames that no line has, fail and leave the line as it was.
TEST_F(StateTest, RefusedSettingsFailAndLeaveTheLine) {
    DCB start;
    ASSERT_TRUE(device_->GetCommState(&start));
    // Differs from the 9600 that the refused requests carry, so a request applied in part shows up
    // as a changed rate.
    start.BaudRate = 115200;
    ASSERT_TRUE(device_->SetCommState(start));
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas capture nothing.
        void (*change)(DCB&);
    };
    const Case cases[] = {
        {"even parity", [](DCB& d) { d.Parity = EVENPARITY; }},
        {"mark parity", [](DCB& d) { d.Parity = MARKPARITY; }},
        {"7 data bits", [](DCB& d) { d.ByteSize = 7; }},
        {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
        {"4 data bits", [](DCB& d) { d.ByteSize = 4; }},
        {"unknown parity code", [](DCB& d) { d.Parity = 5; }},
        {"1.5 stop bits with 8 data bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
        {"rate 0", [](DCB& d) { d.BaudRate = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCB wanted = start;
        wanted.BaudRate = 9600;
        // Runs after the rate is set to 9600, so that the "rate 0" case can replace it.
        c.change(wanted);
        EXPECT_FALSE(device_->SetCommState(wanted));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));
        DCB now;
        ASSERT_TRUE(device_->GetCommState(&now));
        EXPECT_EQ(now.BaudRate, 115200u);
        EXPECT_EQ(now.ByteSize, 8);
        EXPECT_EQ(now.Parity, NOPARITY);
        EXPECT_EQ(now.StopBits, ONESTOPBIT);
    }
}

TEST_F(StateTest, TwoStopBitsAndFlowControlAreKept) {
    DCB dcb;
    ASSERT_TRUE(device_->GetCommState(&dcb));
    dcb.StopBits = TWOSTOPBITS;
    dcb.fOutxCtsFlow = true;
    dcb.fOutX = true;
    ASSERT_TRUE(device_->SetCommState(dcb));
    DCB back;
    ASSERT_TRUE(device_->GetCommState(&back));
    EXPECT_EQ(back.StopBits, TWOSTOPBITS);
    EXPECT_TRUE(back.fOutxCtsFlow);
    EXPECT_TRUE(back.fOutX);
    // Only output XON/XOFF was switched on; the input direction must not follow it.
    EXPECT_FALSE(back.fInX);
}

TEST_F(StateTest, QueuesErrorsAndModemLinesOfAPseudoTerminal) {
    Send("hello");
    ASSERT_TRUE(WaitForInput(5));
    // A start value other than 0 proves that the call writes the error bits.
    DWORD errors = 99;
    COMSTAT stat;
    ASSERT_TRUE(device_->ClearCommError(&errors, &stat));
    EXPECT_EQ(errors, 0u);  // no counters there: no bits, still success
    EXPECT_EQ(stat.cbInQue, 5u);
    EXPECT_EQ(stat.cbOutQue, 0u);
    ASSERT_TRUE(device_->PurgeComm(PURGE_RXCLEAR | PURGE_TXCLEAR));
    // A null error pointer is accepted when only the queue counts are wanted.
    ASSERT_TRUE(device_->ClearCommError(nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);

    DWORD status = 0;
    EXPECT_FALSE(device_->GetCommModemStatus(&status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOTTY));
    // 0x10 lies outside the four purge flags (1, 2, 4 and 8), and an unknown bit is refused with
    // EINVAL.
    EXPECT_FALSE(device_->PurgeComm(0x10));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));
}

}  // namespace
}  // namespace plat::test
