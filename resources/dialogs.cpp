/*
 * Builds the layouts of the main window and the about box as plain data: caption, size, font,
 * style and a list of controls. Control makes one list entry, and Label wraps it for entries that
 * need no ID. Each layout is put together by its Make function when its accessor is first called,
 * then kept in a static and handed out by const reference. Nothing here creates a window; a caller
 * reads the template and does that.
 */
#include "resources/dialogs.h"

#include "resources/resource_ids.h"
#include "resources/texts.h"

namespace res {
namespace {

using plat::ControlKind;
using plat::ControlTemplate;
using plat::CRect;
using plat::DialogTemplate;
using plat::kNoControlId;

constexpr plat::UINT kTab = plat::kStyleTabStop;
constexpr plat::UINT kBorder = plat::kStyleBorder;

// A rectangle from its corner and size, in dialog units.
constexpr CRect At(int x, int y, int cx, int cy) { return {x, y, x + cx, y + cy}; }

// Fills the template's fields by position, so the order in the braces must match the declaration
// of ControlTemplate. A null label becomes an empty string, and the closing empty braces leave the
// entry list empty; MakeMainDialog fills it later for the baud list.
ControlTemplate Control(int id, ControlKind kind, const char* text, CRect rect, plat::UINT style = 0,
                        const char* label = nullptr, int icon = 0) {
    return {id, kind, text, rect, style, icon, label ? plat::CString(label) : plat::CString(), {}};
}

// The entries keep the order of kBaudRateTexts, so an index into the list is also an index into
// that array.
std::vector<plat::CString> BaudRateEntries() {
    std::vector<plat::CString> entries;
    for (const char* rate : kBaudRateTexts) entries.emplace_back(rate);
    return entries;
}

// Carries kNoControlId, so the entry cannot be told from other labels by its ID. A text that has
// to change at run time, such as the device's versions, goes through Control with an ID instead.
ControlTemplate Label(const char* text, CRect rect, ControlKind kind = ControlKind::Static) {
    return Control(kNoControlId, kind, text, rect);
}

DialogTemplate MakeMainDialog() {
    DialogTemplate t;
    t.id = IDD_UPGRADE_DIALOG;
    t.caption = kTextCaptionMain;
    // The right-hand column ends at x = 339, which leaves 7 units of margin in the width of 346:
    // the group boxes reach 7 + 332, the progress bar 44 + 295 and the Stop button 299 + 40. A new
    // width means moving these together.
    t.size = {346, 289};
    t.fontName = kTextFontDialog;
    t.fontPoints = 10;
    t.style = plat::kDialogSysMenu | plat::kDialogMinimizeBox | plat::kDialogModalFrame | plat::kDialogAppWindow;
    // Holds line breaks only, so the preview starts out with blank lines rather than as an empty
    // text.
    const char* eleven = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    t.controls = {
        Control(IDC_UNIQUE_ID, ControlKind::Edit, "", At(66, 127, 100, 12), kTab | kBorder | plat::kStyleAutoHScroll,
                kTextLabelUniqueId),
        Label(kTextGroupPreview, At(7, 150, 332, 115), ControlKind::GroupBox),
        Control(IDC_PREVIEW, ControlKind::MultiLineEdit, eleven, At(13, 161, 320, 99),
                kTab | kBorder | plat::kStyleVScroll | plat::kStyleAutoVScroll, kTextGroupPreview),
        Control(IDC_PROGRESS, ControlKind::ProgressBar, "Progress1", At(44, 271, 295, 12), kBorder,
                kTextLabelProgress),
        Label(kTextLabelProgress, At(7, 273, 35, 8)),
        Control(IDC_LOAD, ControlKind::PushButton, kTextButtonLoad, At(213, 13, 40, 30), kTab),
        Label(kTextGroupPort, At(7, 4, 200, 50), ControlKind::GroupBox),
        Control(IDC_PORT_LIST, ControlKind::DropDownList, "", At(46, 15, 62, 14), kTab | plat::kStyleVScroll,
                kTextLabelPort),
        Label(kTextLabelPort, At(14, 18, 30, 8)),
        Control(IDC_BAUD_LIST, ControlKind::DropDownList, "", At(46, 34, 62, 14), kTab | plat::kStyleVScroll,
                kTextLabelBaud),
        Label(kTextLabelBaud, At(14, 37, 30, 8)),
        Control(IDC_LAMP_PORT, ControlKind::IconStatic, "", At(118, 22, 18, 18), 0, kTextGroupPort, IDI_LAMP_ON),
        Control(IDC_PORT_BUTTON, ControlKind::PushButton, kTextPortClose, At(142, 23, 58, 16), kTab),
        Control(IDC_DOWNLOAD, ControlKind::PushButton, kTextButtonDownload, At(256, 13, 40, 30),
                kTab | plat::kStyleDisabled),
        Control(IDC_STOP, ControlKind::PushButton, kTextButtonStop, At(299, 13, 40, 30), kTab | plat::kStyleDisabled),
        Label(kTextGroupVersions, At(7, 58, 332, 88), ControlKind::GroupBox),
        Label(kTextLabelDeviceHw, At(14, 74, 52, 8)),
        Label(kTextLabelDeviceSw, At(14, 92, 52, 8)),
        Label(kTextLabelImageHw, At(184, 74, 52, 8)),
        Label(kTextLabelImageSw, At(184, 92, 52, 8)),
        Control(IDC_DEVICE_HW, ControlKind::CenteredStatic, kTextNotRead, At(68, 74, 72, 10), 0, kTextLabelDeviceHw),
        Control(IDC_DEVICE_SW, ControlKind::CenteredStatic, kTextNotRead, At(68, 92, 72, 10), 0, kTextLabelDeviceSw),
        Control(IDC_READ, ControlKind::PushButton, kTextButtonRead, At(146, 107, 32, 15), kTab),
        Control(IDC_IMAGE_HW, ControlKind::Edit, "", At(238, 72, 94, 12),
                kTab | kBorder | plat::kStyleAutoHScroll | plat::kStyleDisabled, kTextLabelImageHw),
        Control(IDC_IMAGE_SW, ControlKind::Edit, "", At(238, 90, 94, 12),
                kTab | kBorder | plat::kStyleAutoHScroll | plat::kStyleDisabled, kTextLabelImageSw),
        Label(kTextLabelDeviceSize, At(14, 110, 52, 8)),
        Control(IDC_DEVICE_SIZE, ControlKind::CenteredStatic, kTextNotRead, At(68, 110, 72, 10), 0,
                kTextLabelDeviceSize),
        Label(kTextLabelImageSize, At(184, 110, 52, 8)),
        Control(IDC_IMAGE_SIZE, ControlKind::Static, kTextNoImageSize, At(238, 110, 98, 10), 0, kTextLabelImageSize),
        Control(IDC_CONNECT, ControlKind::PushButton, kTextConnect, At(146, 89, 32, 15), kTab),
        Control(IDC_LAMP_LINK, ControlKind::IconStatic, "", At(153, 68, 18, 18), 0, kTextConnect, IDI_LAMP_OFF),
        Label(kTextLabelUniqueId, At(14, 129, 50, 8)),
        Label(kTextLabelReturnedId, At(184, 129, 52, 8)),
        Control(IDC_RETURNED_ID, ControlKind::Edit, "", At(238, 127, 94, 12), kTab | kBorder | plat::kStyleAutoHScroll,
                kTextLabelReturnedId),
    };
    // Control has no parameter for list entries, so the rates are added here, found by ID rather
    // than by position; reordering the list above does no harm. The port list stays empty in the
    // template.
    for (ControlTemplate& c : t.controls)
        if (c.id == IDC_BAUD_LIST) c.items = BaudRateEntries();
    return t;
}

// The version line uses Control instead of Label because Label passes no style, and kStyleNoPrefix
// is needed to show an ampersand as itself. The OK button has the standard ID IDOK and is the
// default button.
DialogTemplate MakeAboutDialog() {
    DialogTemplate t;
    t.id = IDD_ABOUTBOX;
    t.caption = kTextCaptionAbout;
    t.size = {235, 55};
    t.fontName = kTextFontDialog;
    t.fontPoints = 9;
    t.style = plat::kDialogSysMenu | plat::kDialogModalFrame;
    t.controls = {
        Control(kNoControlId, ControlKind::IconStatic, "", At(11, 17, 18, 18), 0, kTextCaptionAbout, IDI_APP),
        Control(kNoControlId, ControlKind::Static, kTextAboutVersion, At(40, 10, 119, 8), plat::kStyleNoPrefix),
        Label(kTextAboutMaker, At(40, 24, 130, 8)),
        Control(plat::IDOK, ControlKind::PushButton, kTextButtonOk, At(178, 7, 50, 14),
                kTab | plat::kStyleGroup | plat::kStyleDefault),
        Label(kTextAboutWebAddress, At(40, 38, 130, 8)),
    };
    return t;
}

}  // namespace

// The static is built once, on the first call, and the reference stays valid until the program
// ends. Callers share this one object, so one that wants a variation must copy it.
const DialogTemplate& MainDialogTemplate() {
    static const DialogTemplate t = MakeMainDialog();
    return t;
}

// Built separately from the main template, so a run that never asks for the about box never builds
// it.
const DialogTemplate& AboutDialogTemplate() {
    static const DialogTemplate t = MakeAboutDialog();
    return t;
}

}  // namespace res
