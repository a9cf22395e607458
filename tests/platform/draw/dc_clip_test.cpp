/*
 * Checks how a device context limits painting by two areas, the system clip given at construction
 * and a region selected later, both in device coordinates. The fill tests paint more than the clip
 * lets through and read the pixels back, while others ask GetClipBox for the resulting area in
 * logical coordinates. Moving the window origin shifts what is drawn and what GetClipBox reports,
 * but leaves the region where it is on the surface. CRgn is tested first by itself, because the
 * clip tests rely on its result codes.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/draw/dc.h"
#include "tests/platform/draw/draw_test_support.h"

namespace plat {
namespace {

constexpr COLORREF kFill = RGB(10, 200, 30);

TEST(CRgn, BoxAndKind) {
    CRgn rgn;
    CRect box{1, 1, 1, 1};
    EXPECT_EQ(rgn.GetRgnBox(&box), ERROR);

    // The corners come in swapped and are put in order, so (8, 9, 2, 3) gives the box {2, 3, 8,
    // 9}.
    ASSERT_TRUE(rgn.CreateRectRgn(8, 9, 2, 3));
    EXPECT_EQ(rgn.GetRgnBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, (CRect{2, 3, 8, 9}));
    EXPECT_EQ(rgn.GetRgnBox(nullptr), ERROR);

    // Creating again on a region that already exists replaces it. With left and right both 4 the
    // new one has no width, which counts as success but reports NULLREGION and a zeroed box.
    ASSERT_TRUE(rgn.CreateRectRgn(4, 4, 4, 10));
    EXPECT_EQ(rgn.GetRgnBox(&box), NULLREGION);
    EXPECT_EQ(box, CRect{});

    EXPECT_TRUE(rgn.DeleteObject());
    EXPECT_EQ(rgn.GetRgnBox(&box), ERROR);
    EXPECT_FALSE(rgn.DeleteObject());
}

// Fills a whole 20 x 20 surface through a context with the given system clip
// and selected region (device coordinates), and checks what got painted.
TEST(CDCClip, FillsStayInsideSystemClipAndSelectedRegion) {
    struct Case {
        const char* name;
        CRect systemClip;
        std::optional<CRect> region;
        CRect painted;
        int kind;
    };
    // The expected area is the overlap of surface, system clip and region. For "region overlaps
    // system clip", left is max(3, 10) = 10, top max(4, 0) = 4, right min(12, 30) = 12 and bottom
    // min(15, 5) = 5, so two pixels get painted.
    const Case cases[] = {
        {"no region", {0, 0, 20, 20}, std::nullopt, {0, 0, 20, 20}, SIMPLEREGION},
        {"system clip only", {3, 4, 12, 15}, std::nullopt, {3, 4, 12, 15}, SIMPLEREGION},
        {"region inside", {0, 0, 20, 20}, CRect{5, 6, 9, 10}, {5, 6, 9, 10}, SIMPLEREGION},
        {"region overlaps system clip", {3, 4, 12, 15}, CRect{10, 0, 30, 5}, {10, 4, 12, 5}, SIMPLEREGION},
        {"region beyond surface", {0, 0, 20, 20}, CRect{-5, 15, 50, 50}, {0, 15, 20, 20}, SIMPLEREGION},
        {"region apart from system clip", {0, 0, 5, 5}, CRect{10, 10, 15, 15}, {}, NULLREGION},
        {"system clip beyond surface", {-10, -10, 100, 8}, std::nullopt, {0, 0, 20, 8}, SIMPLEREGION},
    };
    for (const Case& c : cases) {
        RasterSurface s(20, 20);
        CDC dc(&s, c.systemClip);
        CRgn rgn;
        if (c.region) {
            rgn.CreateRectRgnIndirect(*c.region);
            EXPECT_EQ(dc.SelectClipRgn(&rgn), c.kind) << c.name;
        }
        dc.FillSolidRect(CRect{-100, -100, 100, 100}, kFill);
        EXPECT_EQ(test::BoxOf(s, kFill), c.painted) << c.name;
        // The bounding box alone would also match a fill with holes; a count equal to the box's
        // area shows that it is solid.
        EXPECT_EQ(test::CountOf(s, kFill), c.painted.Width() * c.painted.Height()) << c.name;
    }
}

TEST(CDCClip, RemovingOrFailingARegion) {
    RasterSurface s(20, 20);
    CDC dc(&s, CRect{0, 0, 10, 10});
    CRgn small;
    small.CreateRectRgn(2, 2, 4, 4);
    ASSERT_EQ(dc.SelectClipRgn(&small), SIMPLEREGION);

    CRgn notCreated;
    EXPECT_EQ(dc.SelectClipRgn(&notCreated), ERROR);
    CRect box;
    dc.GetClipBox(&box);
    EXPECT_EQ(box, (CRect{2, 2, 4, 4})) << "a failed selection keeps the clip";

    // Null takes the region away but not the system clip, so the area grows back to 10 x 10 and
    // not to the 20 x 20 surface.
    EXPECT_EQ(dc.SelectClipRgn(nullptr), SIMPLEREGION);
    dc.GetClipBox(&box);
    EXPECT_EQ(box, (CRect{0, 0, 10, 10}));
}

TEST(CDCClip, RegionIsInDeviceCoordinatesWhateverTheOrigin) {
    RasterSurface s(20, 20);
    CDC dc(&s, s.Bounds());
    dc.SetWindowOrg(10, 10);
    CRgn rgn;
    rgn.CreateRectRgn(0, 0, 5, 5);
    dc.SelectClipRgn(&rgn);
    // With the origin at (10, 10) this fill covers device 0 to 10, and the region cuts it to 0 to
    // 5. Had the region moved with the origin too, it would lie off the surface and nothing would
    // be painted.
    dc.FillSolidRect(CRect{10, 10, 20, 20}, kFill);
    EXPECT_EQ(test::BoxOf(s, kFill), (CRect{0, 0, 5, 5}));
}

TEST(CDCClip, ClipBoxIsInLogicalCoordinates) {
    struct Case {
        const char* name;
        CRect systemClip;
        CPoint origin;
        std::optional<CRect> region;
        CRect box;
        int kind;
    };
    // The clip is worked out in device coordinates and the origin is added last. For "region and
    // origin", {7, 5, 31, 22} and {0, 0, 10, 10} overlap in {7, 5, 10, 10}, and adding (100, 200)
    // gives {107, 205, 110, 210}.
    const Case cases[] = {
        {"whole surface", {0, 0, 40, 30}, {0, 0}, std::nullopt, {0, 0, 40, 30}, SIMPLEREGION},
        {"paint area", {7, 5, 31, 22}, {0, 0}, std::nullopt, {7, 5, 31, 22}, SIMPLEREGION},
        {"paint area, origin moved", {7, 5, 31, 22}, {7, 5}, std::nullopt, {14, 10, 38, 27}, SIMPLEREGION},
        {"negative origin", {0, 0, 40, 30}, {-3, -4}, std::nullopt, {-3, -4, 37, 26}, SIMPLEREGION},
        {"region and origin", {7, 5, 31, 22}, {100, 200}, CRect{0, 0, 10, 10}, {107, 205, 110, 210}, SIMPLEREGION},
        {"nothing to paint", {7, 5, 31, 22}, {100, 200}, CRect{0, 0, 3, 3}, {}, NULLREGION},
    };
    for (const Case& c : cases) {
        RasterSurface s(40, 30);
        CDC dc(&s, c.systemClip);
        dc.SetWindowOrg(c.origin.x, c.origin.y);
        CRgn rgn;
        if (c.region) {
            rgn.CreateRectRgnIndirect(*c.region);
            dc.SelectClipRgn(&rgn);
        }
        // Starts non-zero so that the "nothing to paint" case proves the box is cleared, not left
        // alone.
        CRect box{9, 9, 9, 9};
        EXPECT_EQ(dc.GetClipBox(&box), c.kind) << c.name;
        EXPECT_EQ(box, c.box) << c.name;
    }
}

}  // namespace
}  // namespace plat
