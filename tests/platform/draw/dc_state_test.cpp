/*
 * Follows a device context through its three forms: without a surface, attached to a caller's
 * surface, and as a memory context that draws on a bitmap. Colours, background mode and origin
 * work in the first form too, where drawing has no target. A memory context starts on a 1 x 1
 * stock bitmap and swaps in a CBitmap through SelectObject. Context and bitmap stay linked while
 * selected, and the last test destroys them in both orders to show that either end releases the
 * other.
 */
#include <gtest/gtest.h>

#include "platform/draw/dc.h"
#include "tests/platform/draw/draw_test_support.h"

namespace plat {
namespace {

TEST(CDCState, DefaultsAndSettersReturnThePreviousValue) {
    CDC dc;
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetWindowOrg(), CPoint{});

    EXPECT_EQ(dc.SetTextColor(RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(dc.SetTextColor(RGB(4, 5, 6)), RGB(1, 2, 3));
    EXPECT_EQ(dc.SetBkColor(RGB(7, 8, 9)), RGB(255, 255, 255));
    EXPECT_EQ(dc.SetBkColor(RGB(0, 0, 1)), RGB(7, 8, 9));
    EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
    EXPECT_EQ(dc.SetBkMode(OPAQUE), TRANSPARENT);
    // An unknown mode returns 0, not the previous mode, and changes nothing.
    EXPECT_EQ(dc.SetBkMode(7), 0);
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.SetWindowOrg(5, -6), CPoint{});
    EXPECT_EQ(dc.SetWindowOrg(CPoint{1, 1}), (CPoint{5, -6}));
}

// How the window layer asks a dialog for a control's colours.
TEST(CDCState, StateOnlyContextRecordsColoursAndDrawsNothing) {
    CDC dc;
    dc.SetTextColor(RGB(200, 0, 0));
    dc.SetBkColor(RGB(0, 0, 200));
    dc.SetBkMode(TRANSPARENT);
    EXPECT_EQ(dc.GetTextColor(), RGB(200, 0, 0));
    EXPECT_EQ(dc.GetBkColor(), RGB(0, 0, 200));
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);

    EXPECT_EQ(dc.GetSurface(), nullptr);
    dc.FillSolidRect(CRect{0, 0, 10, 10}, RGB(1, 1, 1));
    // The return value is the height of the text, 10 for one line, and needs no surface.
    EXPECT_EQ(dc.DrawText("50%", CRect{0, 0, 100, 20}, DT_SINGLELINE), 10) << "measuring still works";
    IconImage icon{1, 1, 1, {0xFF00FF00u}};
    // The result tells whether the icon is usable, not whether pixels changed. BitBlt below does
    // fail, with no surface on either side.
    EXPECT_TRUE(dc.DrawIcon(0, 0, &icon));
    CDC other;
    EXPECT_FALSE(dc.BitBlt(0, 0, 1, 1, &other, 0, 0, SRCCOPY));

    CRect box{1, 1, 1, 1};
    // Without a surface the clip is empty, which is still a valid answer with a zeroed box; ERROR
    // is for a missing output pointer.
    EXPECT_EQ(dc.GetClipBox(&box), NULLREGION);
    EXPECT_EQ(box, CRect{});
    EXPECT_EQ(dc.GetClipBox(nullptr), ERROR);
}

TEST(CDCState, PrinterFlag) {
    RasterSurface s(4, 4);
    EXPECT_FALSE(CDC().IsPrinting());
    EXPECT_FALSE(CDC(&s, s.Bounds()).IsPrinting());
    EXPECT_TRUE(CDC(&s, s.Bounds(), true).IsPrinting());
    CDC dc;
    dc.SetPrinting(true);
    EXPECT_TRUE(dc.IsPrinting());
    dc.SetPrinting(false);
    EXPECT_FALSE(dc.IsPrinting());
}

TEST(CDCState, AttachAndDetachASurface) {
    RasterSurface s(10, 10);
    RasterSurface t(10, 10);
    CDC dc;
    dc.SetTextColor(RGB(1, 2, 3));
    // A refused null leaves the context free, so the next Attach succeeds.
    EXPECT_FALSE(dc.Attach(nullptr, s.Bounds()));
    ASSERT_TRUE(dc.Attach(&s, CRect{2, 2, 5, 5}));
    EXPECT_FALSE(dc.Attach(&t, t.Bounds())) << "already has a surface";
    // Attaching brings in a surface and a clip but keeps colours set earlier, unlike
    // CreateCompatibleDC, which resets them.
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
    CRect box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, (CRect{2, 2, 5, 5}));

    EXPECT_EQ(dc.Detach(), &s);
    EXPECT_EQ(dc.GetSurface(), nullptr);
    // After Detach the surface belongs to the caller alone, and drawing through the context must
    // no longer reach it.
    dc.FillSolidRect(CRect{0, 0, 10, 10}, RGB(9, 9, 9));
    EXPECT_EQ(test::CountOf(s, RGB(9, 9, 9)), 0);
}

TEST(CBitmap, CreateSizeAndDelete) {
    CDC dc;
    CBitmap bmp;
    EXPECT_EQ(bmp.GetSize(), CSize{});
    EXPECT_FALSE(bmp.CreateCompatibleBitmap(dc, -1, 5));
    // One more than the largest side is refused, as is a negative side; 0 x 0 is accepted at the
    // end of this test.
    EXPECT_FALSE(bmp.CreateCompatibleBitmap(dc, RasterSurface::kMaxSide + 1, 5));
    EXPECT_FALSE(bmp.CreateCompatibleBitmap(nullptr, 5, 5));
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(dc, 7, 3));
    EXPECT_EQ(bmp.GetSize(), (CSize{7, 3}));
    // A bitmap has to be deleted before it can be created again.
    EXPECT_FALSE(bmp.CreateCompatibleBitmap(&dc, 1, 1)) << "already created";
    EXPECT_TRUE(bmp.DeleteObject());
    EXPECT_FALSE(bmp.DeleteObject());
    EXPECT_EQ(bmp.GetSize(), CSize{});
    EXPECT_TRUE(bmp.CreateCompatibleBitmap(dc, 0, 0));
}

TEST(CDCMemory, StartsOnAOneByOneStockBitmapWithDefaultState) {
    RasterSurface screen(10, 10);
    CDC target(&screen, screen.Bounds());
    CDC mem;
    mem.SetTextColor(RGB(1, 1, 1));
    ASSERT_TRUE(mem.CreateCompatibleDC(&target));
    // The colour set before the call is lost: becoming a memory context starts again from the
    // defaults.
    EXPECT_EQ(mem.GetTextColor(), RGB(0, 0, 0));
    ASSERT_NE(mem.GetSurface(), nullptr);
    EXPECT_EQ(mem.GetSurface()->Width(), 1);
    EXPECT_EQ(mem.GetSurface()->Height(), 1);
    CRect box;
    EXPECT_EQ(mem.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, (CRect{0, 0, 1, 1}));

    EXPECT_FALSE(mem.CreateCompatibleDC(nullptr)) << "already a memory context";
    EXPECT_FALSE(target.CreateCompatibleDC(nullptr)) << "has a surface";
    // The stock surface is the context's own, so Detach gives nothing out and the context stays a
    // memory context that DeleteDC can still end.
    EXPECT_EQ(mem.Detach(), nullptr);
    EXPECT_TRUE(mem.DeleteDC());
    EXPECT_EQ(mem.GetSurface(), nullptr);
    EXPECT_FALSE(mem.DeleteDC());
}

TEST(CDCMemory, SelectObjectSwapsBitmaps) {
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap first, second, empty;
    first.CreateCompatibleBitmap(mem, 8, 6);
    second.CreateCompatibleBitmap(mem, 3, 2);

    // SelectObject returns null when it refuses and also when it replaces the stock bitmap. The
    // surface has to be compared as well to tell the two apart, which the checks below do.
    EXPECT_EQ(mem.SelectObject(nullptr), nullptr);
    EXPECT_EQ(mem.SelectObject(&empty), nullptr) << "not created";
    EXPECT_EQ(mem.SelectObject(&first), nullptr) << "the stock bitmap was selected";
    EXPECT_EQ(mem.GetSurface(), first.GetSurface());
    CRect box;
    mem.GetClipBox(&box);
    // The clip follows the selected bitmap's size, 8 x 6 here and 3 x 2 after the swap.
    EXPECT_EQ(box, (CRect{0, 0, 8, 6}));

    EXPECT_EQ(mem.SelectObject(nullptr), nullptr);
    EXPECT_EQ(mem.GetSurface(), first.GetSurface()) << "selecting null changes nothing";
    // Selecting the bitmap that is already in place is not refused as "in use"; it returns that
    // same bitmap.
    EXPECT_EQ(mem.SelectObject(&first), &first);
    EXPECT_EQ(mem.SelectObject(&second), &first);
    mem.GetClipBox(&box);
    EXPECT_EQ(box, (CRect{0, 0, 3, 2}));

    CDC other;
    other.CreateCompatibleDC(nullptr);
    // A bitmap can be in one context at a time. The context "mem" still holds "second", so "other"
    // stays on its stock bitmap, while "first" was released when "second" took its place.
    EXPECT_EQ(other.SelectObject(&second), nullptr) << "in use by another context";
    EXPECT_EQ(other.GetSurface()->Width(), 1);
    EXPECT_EQ(other.SelectObject(&first), nullptr);
    EXPECT_EQ(other.GetSurface(), first.GetSurface()) << "first was free again";

    RasterSurface screen(4, 4);
    CDC paint(&screen, screen.Bounds());
    CBitmap third;
    third.CreateCompatibleBitmap(paint, 2, 2);
    EXPECT_EQ(paint.SelectObject(&third), nullptr);
    EXPECT_EQ(paint.GetSurface(), &screen) << "only memory contexts take bitmaps";
}

TEST(CDCMemory, BitmapAndContextMayGoInEitherOrder) {
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    {
        CBitmap bmp;
        bmp.CreateCompatibleBitmap(mem, 5, 5);
        mem.SelectObject(&bmp);
    }
    ASSERT_NE(mem.GetSurface(), nullptr);
    EXPECT_EQ(mem.GetSurface()->Width(), 1) << "back on the stock bitmap";
    // This fill would write to freed memory if the context still pointed at the destroyed bitmap.
    mem.FillSolidRect(CRect{0, 0, 5, 5}, RGB(1, 2, 3));

    CBitmap bmp;
    bmp.CreateCompatibleBitmap(mem, 5, 5);
    mem.SelectObject(&bmp);
    // Deleting a selected bitmap succeeds and has the same effect on the context as destroying it.
    EXPECT_TRUE(bmp.DeleteObject());
    EXPECT_EQ(mem.GetSurface()->Width(), 1);

    CBitmap kept;
    kept.CreateCompatibleBitmap(mem, 5, 5);
    {
        // The opposite order: the context goes first and must release "kept", or no other context
        // could select it.
        CDC shortLived;
        shortLived.CreateCompatibleDC(nullptr);
        shortLived.SelectObject(&kept);
    }
    EXPECT_EQ(mem.SelectObject(&kept), nullptr) << "released when its context went";
    // DeleteDC releases the bitmap just as the destructor does, so "again" can take it.
    EXPECT_TRUE(mem.DeleteDC());
    CDC again;
    again.CreateCompatibleDC(nullptr);
    EXPECT_EQ(again.SelectObject(&kept), nullptr);
    EXPECT_EQ(again.GetSurface(), kept.GetSurface());
}

}  // namespace
}  // namespace plat
