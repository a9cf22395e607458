/*
 * Checks the conversion of bytes to lower-case hex text and back, where parsing takes either case.
 */
#include "platform/hex.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Hex, RoundTripsAndRefusesWhatIsNoHex) {
    const Bytes bytes = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
    EXPECT_EQ(plat::HexOf(bytes), "00017f80abff");
    EXPECT_EQ(plat::BytesOfHex("00017f80abff"), bytes);
    EXPECT_EQ(plat::BytesOfHex("00017F80ABFF"), bytes);
    EXPECT_EQ(plat::BytesOfHex(""), Bytes{});
    // A refusal tests false, unlike the valid empty list above; "0" is half a byte.
    for (const char* bad : {"0", "0g", "zz", "0 1", "-1"}) EXPECT_FALSE(plat::BytesOfHex(bad)) << bad;
}

}  // namespace
