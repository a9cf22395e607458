/*
 * Checks the main dialog as a user meets it: what it shows at the start, how it takes typing, its
 * window menu and About box, the ways it ends, and its painting. Each test acts on the simulated
 * window from a lambda, given either to Run or to ScriptNextModal with a DoModal after it. Tests
 * that look at the dialog object after its window has gone build their own TestableDlg. An ASSERT
 * inside a lambda leaves only that lambda, not the test.
 */
#include "app_fixture.h"

#include "platform/draw/sys_colours.h"
#include "platform/resources.h"
#include "resources/icons.h"

namespace quelb::testing {
namespace {

using plat::headless::MenuTrigger;

TEST_F(MainWindow, StartsWithTheControlsOfTheTemplate) {
    Run([&](TestableDlg& d, Window& w) {
        EXPECT_EQ(w.TextUtf8(plat::kSelf), "QUELB在线升级V2");
        // The port button already offers to close the port and the port lamp is lit, while the
        // link lamp is off and m_connectOn is 0: a port is open at the start, but no link is made.
        // Download, stop and both image version fields start disabled.
        const struct {
            int id;
            const char* text;
            bool enabled;
        } controls[] = {
            {res::IDC_PORT_BUTTON, "关闭串口", true}, {res::IDC_DOWNLOAD, "下载程序", false},
            {res::IDC_STOP, "终止下载", false},     {res::IDC_READ, "读取", true},
            {res::IDC_CONNECT, "联机", true},       {res::IDC_LOAD, "调入程序", true},
            {res::IDC_DEVICE_HW, "未读取", true},   {res::IDC_DEVICE_SW, "未读取", true},
            {res::IDC_DEVICE_SIZE, "未读取", true}, {res::IDC_IMAGE_SIZE, "未调入程序，无法判断", true},
            {res::IDC_IMAGE_HW, "", false},         {res::IDC_IMAGE_SW, "", false},
            {res::IDC_UNIQUE_ID, "", true},         {res::IDC_RETURNED_ID, "", true},
        };
        for (const auto& c : controls) {
            EXPECT_EQ(w.TextUtf8(c.id), c.text) << c.id;
            EXPECT_EQ(w.IsControlEnabled(c.id), c.enabled) << c.id;
        }
        EXPECT_EQ(w.ControlText(res::IDC_PREVIEW), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
        EXPECT_TRUE(w.IsReadOnly(res::IDC_PREVIEW));
        EXPECT_EQ(w.Icon(res::IDC_LAMP_PORT), res::FindIcon(res::IDI_LAMP_ON));
        EXPECT_EQ(w.Icon(res::IDC_LAMP_LINK), res::FindIcon(res::IDI_LAMP_OFF));
        EXPECT_EQ(w.BigIcon(), res::FindIcon(res::IDI_APP));
        EXPECT_EQ(w.FocusControl(), res::IDC_UNIQUE_ID);
        EXPECT_EQ(d.m_connectOn, 0);
        EXPECT_EQ(d.m_imageLength, 0u);

        const char* rates[] = {"300",   "600",   "1200",  "2400",  "4800",   "9600",   "14400",
                               "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
        // Stops here on a wrong count, so that the loop does not ask for entries the list lacks.
        ASSERT_EQ(w.ListCount(res::IDC_BAUD_LIST), 14);
        for (int i = 0; i < 14; ++i) EXPECT_EQ(Utf8(w.ListText(res::IDC_BAUD_LIST, i)), rates[i]);
    });
}

TEST_F(MainWindow, VersionAndIdFieldsTakeSixteenBytes) {
    Run([&](TestableDlg&, Window& w) {
        for (int id : {res::IDC_IMAGE_HW, res::IDC_IMAGE_SW, res::IDC_UNIQUE_ID}) EXPECT_EQ(w.InputLimit(id), 16) << id;
        EXPECT_EQ(w.InputLimit(res::IDC_RETURNED_ID), 0);
    });
}

// Bytes are counted in code page 936, not in the UTF-8 of this table: 序 counts two, so 14 + 2 = 16
// is kept, while 15 + 2 = 17 is refused as a whole character, not cut in half.
TEST_F(MainWindow, UniqueIdFollowsEveryKeystrokeUpToSixteenBytes) {
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"0123456789ABCDEFG", "0123456789ABCDEF"},  // the 17th is refused
        {"0123456789ABCD序", "0123456789ABCD序"},   // a double-byte character just fits
        {"0123456789ABCDE序", "0123456789ABCDE"},   // and here it would cross the limit
        {"ID😀1", "ID1"},                           // no code page 936 form
    };
    for (const auto& c : cases) {
        TestableDlg d;
        std::vector<std::string> seen;
        system.ScriptNextModal([&](plat::CDialog&, Window& w) {
            for (const char* p = c.typed; *p;) {
                // Moves past UTF-8 continuation bytes (10xxxxxx), so that each Type call gets one
                // whole character: 序 is E5 BA 8F, three bytes in one call.
                const char* next = p + 1;
                while (*next && (static_cast<unsigned char>(*next) & 0xC0) == 0x80) ++next;
                w.Type(res::IDC_UNIQUE_ID, std::string_view(p, static_cast<std::size_t>(next - p)));
                seen.push_back(Utf8(d.m_uniqueIdText));
                p = next;
            }
        });
        d.DoModal();
        EXPECT_EQ(Utf8(d.m_uniqueIdText), c.kept) << c.typed;
        EXPECT_EQ(seen.back(), c.kept);
        EXPECT_EQ(seen.front(), std::string(c.typed, 1));  // saved after the first key already
    }
}

TEST_F(MainWindow, AboutEntryFollowsTheWindowMenusOwnEntries) {
    Run([&](TestableDlg&, Window& w) {
        for (MenuTrigger how : {MenuTrigger::RightClick, MenuTrigger::Keyboard}) {
            ASSERT_TRUE(w.OpenWindowMenu(how));
            const auto& items = w.LastMenu();
            // Four is the least that holds minimise, close, the separator and the About entry; it
            // also keeps the unsigned size() - 2 from wrapping round.
            ASSERT_GE(items.size(), 4u);
            EXPECT_EQ(items[0].id, plat::SC_MINIMIZE);
            EXPECT_EQ(items[1].id, plat::SC_CLOSE);
            EXPECT_TRUE(items[items.size() - 2].IsSeparator());
            EXPECT_EQ(items.back().id, static_cast<plat::UINT_PTR>(res::IDM_ABOUTBOX));
            EXPECT_EQ(Utf8(items.back().text), "关于 Merivane(&A)...");
        }
    });
}

TEST_F(MainWindow, AboutBoxShowsTheSameTextsEachTime) {
    std::vector<std::vector<std::string>> shown;
    Run([&](TestableDlg&, Window& w) {
        for (int i = 0; i < 2; ++i) {
            // The box's script must be queued before the menu entry is chosen, since the box opens
            // and ends inside that choice, nested in the main window's own modal loop.
            system.ScriptNextModal([&](plat::CDialog& about, Window& aw) {
                std::vector<std::string> texts{aw.TextUtf8(plat::kSelf), aw.TextUtf8(plat::IDOK)};
                // Fixes the order that the checks at the end rely on: title, OK button, then the
                // labels, of which the first is the picture with no text.
                for (const auto& label : aw.Labels()) texts.push_back(Utf8(label.text));
                EXPECT_EQ(aw.Labels().front().icon, res::FindIcon(res::IDI_APP));
                EXPECT_FALSE(w.IsControlEnabled(plat::kSelf));  // the main window waits
                shown.push_back(texts);
                EXPECT_TRUE(aw.PressKey(plat::DialogKey::Enter));
                EXPECT_TRUE(about.IsModalDone());
            });
            ASSERT_TRUE(w.ChooseWindowMenuItem(i == 0 ? MenuTrigger::RightClick : MenuTrigger::Keyboard,
                                               res::IDM_ABOUTBOX));
        }
        EXPECT_TRUE(w.IsControlEnabled(plat::kSelf));
        EXPECT_EQ(w.TextUtf8(plat::kSelf), "QUELB在线升级V2");
    });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[0][0], "关于 Merivane");
    EXPECT_EQ(shown[0][1], "确定");
    EXPECT_EQ(shown[0][2], "");  // the picture
    EXPECT_EQ(shown[0][3], "Merivane 2.0 版");
}

// Close box and menu close free the image buffer on their way out; Enter and Escape end the dialog
// with the buffer still held by the dialog object.
TEST_F(MainWindow, EndsByCloseBoxThroughOnCloseAndByKeysDirectly) {
    const struct {
        const char* name;
        bool (*act)(Window&);
        bool bufferFreed;
    } cases[] = {
        {"close box", [](Window& w) { return w.PressCloseBox(); }, true},
        {"menu close", [](Window& w) { return w.ChooseWindowMenuItem(MenuTrigger::RightClick, plat::SC_CLOSE); },
         true},
        {"enter", [](Window& w) { return w.PressKey(plat::DialogKey::Enter); }, false},
        {"escape", [](Window& w) { return w.PressKey(plat::DialogKey::Escape); }, false},
    };
    for (const auto& c : cases) {
        TestableDlg d;
        bool ended = false;
        system.ScriptNextModal([&](plat::CDialog& dd, Window& w) {
            d.m_imageData = std::make_unique<std::uint8_t[]>(100);
            EXPECT_TRUE(c.act(w));
            // Read inside the script, straight after the action, so it shows that the action
            // itself ended the dialog.
            ended = dd.IsModalDone();
        });
        d.DoModal();
        EXPECT_TRUE(ended) << c.name;
        EXPECT_EQ(d.m_imageData == nullptr, c.bufferFreed) << c.name;
        EXPECT_EQ(d.GetSafeHwnd(), nullptr) << c.name;
    }
    EXPECT_TRUE(system.Problems().empty());
}

TEST_F(MainWindow, PreviewIsBlueOnWhiteAndOtherControlsKeepTheirColours) {
    Run([&](TestableDlg&, Window& w) {
        const auto preview = w.Colours(res::IDC_PREVIEW);
        // The set flags tell a colour chosen by the dialog from a default that happens to be
        // equal.
        EXPECT_TRUE(preview.textSet && preview.backSet);
        EXPECT_EQ(preview.text, plat::RGB(0, 0, 255));
        EXPECT_EQ(preview.back, plat::RGB(255, 255, 255));
        for (int id : {res::IDC_UNIQUE_ID, res::IDC_RETURNED_ID, res::IDC_DEVICE_HW, res::IDC_LOAD}) {
            const auto other = w.Colours(id);
            EXPECT_FALSE(other.textSet || other.backSet) << id;
        }
    });
}

TEST_F(MainWindow, MinimisedWindowShowsTheIconCentred) {
    Run([&](TestableDlg&, Window& w) {
        w.SetIconic(true);
        const plat::CRect client = w.ClientRect();
        w.PaintPart(plat::kSelf, client);
        const plat::HICON icon = res::FindIcon(res::IDI_APP);
        // The 32-pixel icon is centred with odd space rounded up: a client width of 101 gives (101
        // - 32 + 1) / 2 = 35, a width of 100 gives 34.
        const int x = (client.Width() - 32 + 1) / 2;
        const int y = (client.Height() - 32 + 1) / 2;
        const plat::RasterSurface* pixels = w.Pixels(plat::kSelf);
        // The icon's opaque centre lands at the centre of its place.
        const std::uint32_t argb = icon->pixels[16 * 32 + 16];
        // Taken apart and rebuilt through plat::RGB, because the icon holds ARGB words while
        // GetPixel is compared as a COLORREF: 0xFF102030 becomes RGB(0x10, 0x20, 0x30).
        const plat::COLORREF centre = plat::RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
        EXPECT_EQ(pixels->GetPixel(x + 16, y + 16), centre);
    });
}

}  // namespace
}  // namespace quelb::testing
