/*
 * Checks the icons by their look rather than against stored pixels. FindIcon hands out an image
 * for an id and a size, At picks one pixel and Unpack splits it into channels, and small colour
 * tests then name what is seen. For the two lamps the centre row is folded into a short string
 * such as "k~w~ " and matched with a pattern, so one rule fits all three sizes although the widths
 * of disc, ring and edge differ.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "resources/icons.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kIds[] = {res::IDI_APP, res::IDI_LAMP_OFF, res::IDI_LAMP_ON};
constexpr int kSizes[] = {16, 32, 48};

struct Argb {
    unsigned a, r, g, b;
};

// Alpha is the top byte and blue the lowest: 0x80FF0000 gives a = 128, r = 255, g = 0, b = 0.
Argb Unpack(std::uint32_t p) { return {p >> 24, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}; }

Argb At(const plat::IconImage& icon, int x, int y) {
    // Pixels lie row by row from the top left without padding, so (3, 2) in a 16 wide icon is
    // index 35.
    return Unpack(icon.pixels[static_cast<std::size_t>(y * icon.width + x)]);
}

bool IsOpaque(Argb p) { return p.a == 255; }
bool IsBlack(Argb p) { return p.r < 0x20 && p.g < 0x20 && p.b < 0x20; }
bool IsWhite(Argb p) { return p.r > 0xF0 && p.g > 0xF0 && p.b > 0xF0; }
// Alpha is ignored here, so a half covered edge pixel still counts as red as long as its colour is
// not scaled by its alpha.
bool IsRed(Argb p) { return p.r > 0xC0 && p.g < 0x50 && p.b < 0x50; }

void ExpectCornersTransparent(const plat::IconImage& icon) {
    // The icons are square, so the last column is also the last row.
    const int last = icon.width - 1;
    EXPECT_EQ(At(icon, 0, 0).a, 0u);
    EXPECT_EQ(At(icon, last, 0).a, 0u);
    EXPECT_EQ(At(icon, 0, last).a, 0u);
    EXPECT_EQ(At(icon, last, last).a, 0u);
}

// The pixels of the row through the centre, from the centre to the right
// edge, folded into runs: 'k' opaque black, 'w' opaque white, 'r' red (any
// alpha), ' ' transparent, '~' anything else (edges).
std::string RightHalfOfCentreRow(const plat::IconImage& icon) {
    std::string runs;
    for (int x = icon.width / 2; x < icon.width; ++x) {
        const Argb p = At(icon, x, icon.height / 2);
        char c = '~';
        // Transparency is tested first, because a pixel with alpha 0 may still hold a red colour.
        if (p.a == 0) c = ' ';
        else if (IsOpaque(p) && IsBlack(p)) c = 'k';
        else if (IsOpaque(p) && IsWhite(p)) c = 'w';
        else if (IsRed(p)) c = 'r';
        // A character is added when it differs from the one before, so eight pixels kkkkwwww
        // become "kw".
        if (runs.empty() || runs.back() != c) runs += c;
    }
    return runs;
}

TEST(Icons, EveryIconExistsAtEverySizeAndIsShared) {
    for (int id : kIds) {
        for (int size : kSizes) {
            const plat::IconImage* icon = res::FindIcon(id, size);
            ASSERT_NE(icon, nullptr) << id << " at " << size;
            EXPECT_EQ(icon->id, id);
            EXPECT_EQ(icon->width, size);
            EXPECT_EQ(icon->height, size);
            EXPECT_EQ(icon->pixels.size(), static_cast<std::size_t>(size * size));
            // A second lookup must return the same address: the image is shared and not built anew
            // for each call.
            EXPECT_EQ(res::FindIcon(id, size), icon);
        }
    }
    // Without a size the lookup means 32.
    EXPECT_EQ(res::FindIcon(res::IDI_APP), res::FindIcon(res::IDI_APP, 32));
}

TEST(Icons, UnknownIdOrSizeGivesNothing) {
    for (int id : {0, 127, 129, 132, 1008}) EXPECT_EQ(res::FindIcon(id, 32), nullptr) << id;
    // There is no fall back to the nearest size: 24 lies between two that exist and still gives
    // null.
    for (int size : {0, -16, 24, 64}) EXPECT_EQ(res::FindIcon(res::IDI_APP, size), nullptr) << size;
}

TEST(Icons, UnlitLampIsABlackDiscInAWhiteRing) {
    for (int size : kSizes) {
        const plat::IconImage& icon = *res::FindIcon(res::IDI_LAMP_OFF, size);
        const Argb centre = At(icon, size / 2, size / 2);
        EXPECT_TRUE(IsOpaque(centre) && IsBlack(centre)) << size;
        ExpectCornersTransparent(icon);
        const std::string row = RightHalfOfCentreRow(icon);
        // From the centre outwards: black, perhaps a blended edge, white, a blended edge, then
        // clear up to the border. The whole string has to match.
        EXPECT_TRUE(std::regex_match(row, std::regex("k~?w~+ "))) << size << " [" << row << "]";
        for (std::uint32_t p : icon.pixels) EXPECT_FALSE(IsRed(Unpack(p))) << size;
    }
}

TEST(Icons, LitLampIsARedDiscInAWhiteRingWithRays) {
    for (int size : kSizes) {
        const plat::IconImage& icon = *res::FindIcon(res::IDI_LAMP_ON, size);
        const Argb centre = At(icon, size / 2, size / 2);
        EXPECT_TRUE(IsOpaque(centre) && IsRed(centre)) << size;
        ExpectCornersTransparent(icon);
        // A ray lies on the centre row beyond the ring. At 16 pixels the row
        // holds only half of its width: straight alpha keeps it red.
        const std::string row = RightHalfOfCentreRow(icon);
        // Something that is not red must separate the ring from the ray, and the ray may reach the
        // border, so the clear run at the end is optional.
        EXPECT_TRUE(std::regex_match(row, std::regex("r~?w[^r]+r ?"))) << size << " [" << row << "]";
    }
}

TEST(Icons, AppIconIsOpaqueInsideAndClearAtTheCorners) {
    for (int size : kSizes) {
        const plat::IconImage& icon = *res::FindIcon(res::IDI_APP, size);
        EXPECT_TRUE(IsOpaque(At(icon, size / 2, size / 2))) << size;
        EXPECT_TRUE(IsOpaque(At(icon, size / 4, size / 4))) << size;
        ExpectCornersTransparent(icon);
    }
}

}  // namespace
