/*
 * Models a dialog in memory as a table of controls keyed by id, with the window itself under
 * kSelf. The program's setters work whether or not a control is enabled; the user's actions first
 * check that window and control take input, then change the state and notify the dialog. Painting
 * is deferred: invalidating leaves a mark, which PaintPending or RepaintControlNow turns into
 * WM_PAINT through PaintNow. Windows stay in a shared registry from construction to destruction,
 * and the window system finds them there.
 */
#include "platform/headless/headless_window.h"

#include <algorithm>

#include "platform/cp936.h"
#include "platform/edit_input.h"
#include "platform/resources.h"

namespace plat::headless {
namespace {

std::vector<HeadlessWindow*>& Registry() {
    static std::vector<HeadlessWindow*> windows;
    return windows;
}

// One Unicode character of a UTF-8 text, from `pos` on.
std::string_view NextCharacter(std::string_view utf8, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    // The lead byte gives the length, so 0xE4 starts a character of three bytes. A text cut short
    // yields just the bytes that are left.
    const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return utf8.substr(pos, std::min(width, utf8.size() - pos));
}

// The last character of a code page 936 text, which may take two bytes.
std::size_t LastCharacterStart(const std::string& text) {
    // The scan runs from the front because a second byte may have a lead byte's value, so looking
    // back from the end could not tell them apart. For "A" and one two-byte character the result
    // is 1; for an empty text it is 0.
    std::size_t i = 0;
    std::size_t last = 0;
    while (i < text.size()) {
        last = i;
        i += cp936::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    return last;
}

}  // namespace

const std::vector<HeadlessWindow*>& HeadlessWindow::All() { return Registry(); }

HeadlessWindow::HeadlessWindow(CDialog& dialog, const DialogTemplate& tmpl, INativeWindow* owner)
    : m_dialog(dialog) {
    static_cast<void>(owner);  // the owner's disabling is done by the dialog
    m_clientSize = {DialogXToPixels(tmpl.size.cx, kHeadlessBaseUnits), DialogYToPixels(tmpl.size.cy, kHeadlessBaseUnits)};
    // Keeping the window as an entry of its own lets text, enabling and painting by id serve it
    // and its controls alike.
    Control& self = m_controls[kSelf];
    self.text = tmpl.caption;
    self.rect = {0, 0, m_clientSize.cx, m_clientSize.cy};
    self.pixels = RasterSurface(m_clientSize.cx, m_clientSize.cy);
    for (const ControlTemplate& t : tmpl.controls) {
        const HICON icon = t.iconId != 0 ? LoadIcon(t.iconId) : nullptr;
        // Controls without an id of their own would share one table entry, and one with kSelf
        // would overwrite the window's. They are kept as labels, which no lookup by id finds.
        if (t.id == kNoControlId || t.id == kSelf) {
            m_labels.push_back({t.kind, t.text, icon});
            continue;
        }
        Control& c = m_controls[t.id];
        c.icon = icon;
        c.tmpl = t;
        c.rect = DialogRectToPixels(t.rect, kHeadlessBaseUnits);
        c.text = t.text;
        c.enabled = (t.style & kStyleDisabled) == 0;
        c.readOnly = (t.style & kStyleReadOnly) != 0;
        c.items = t.items;
        // Other kinds get no surface here, and PaintPending passes them over.
        if (IsPaintedKind(t.kind)) c.pixels = RasterSurface(c.rect.Width(), c.rect.Height());
    }
    Registry().push_back(this);
}

HeadlessWindow::~HeadlessWindow() { std::erase(Registry(), this); }

HeadlessWindow::Control* HeadlessWindow::Find(int id) {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

const HeadlessWindow::Control* HeadlessWindow::Find(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

void HeadlessWindow::SetIcons(HICON big, HICON small) {
    m_bigIcon = big;
    m_smallIcon = small;
}

CRect HeadlessWindow::ClientRect() const { return {0, 0, m_clientSize.cx, m_clientSize.cy}; }

// The whole window and every control are marked. An erase request, once made, lasts until
// BeginPaint hands it out, even if a later call asks for none.
void HeadlessWindow::Invalidate(bool erase) {
    for (auto& [id, c] : m_controls) {
        c.invalid = CRect{0, 0, c.rect.Width(), c.rect.Height()};
        c.erase = c.erase || erase;
    }
}

bool HeadlessWindow::HasControl(int id) const { return id != kSelf && Find(id) != nullptr; }

void HeadlessWindow::SetControlText(int id, const CString& text) {
    Control* c = Find(id);
    if (c == nullptr) return;
    // Compared before the assignment. A control that held lines counts as changed even when the
    // new text reads the same.
    const bool changed = c->lines || c->text != text;
    c->text = text;
    // Content lives either in lines or in text. Lines win when present, so leaving them here would
    // hide the new text from ControlText.
    c->lines.reset();
    if (id == kSelf && m_captionWatcher) m_captionWatcher(text);
    // An edit reports every change of its text, the program's own included.
    if (changed && IsEdit(*c)) m_dialog.NativeCommand(id, EN_CHANGE);
}

CString HeadlessWindow::ControlText(int id) const {
    const Control* c = Find(id);
    if (c == nullptr) return CString();
    return c->lines ? c->lines->Whole() : c->text;
}

void HeadlessWindow::SetControlLines(int id, const CLineText& lines) {
    Control* c = Find(id);
    if (c == nullptr) return;
    const bool changed = !c->lines || *c->lines != lines;
    c->lines = lines;
    // The old text is emptied so that only the lines hold content; ControlText joins them when
    // asked.
    c->text.Empty();
    if (changed && IsEdit(*c)) m_dialog.NativeCommand(id, EN_CHANGE);
}

CLineText HeadlessWindow::ControlLines(int id) const {
    const Control* c = Find(id);
    if (c == nullptr) return CLineText();
    return c->lines ? *c->lines : CLineText(c->text.view());
}

void HeadlessWindow::EnableControl(int id, bool enabled) {
    if (Control* c = Find(id)) c->enabled = enabled;
}

bool HeadlessWindow::IsControlEnabled(int id) const {
    const Control* c = Find(id);
    return c && c->enabled;
}

void HeadlessWindow::SetReadOnly(int id, bool readOnly) {
    if (Control* c = Find(id)) c->readOnly = readOnly;
}

bool HeadlessWindow::IsReadOnly(int id) const {
    const Control* c = Find(id);
    return c && c->readOnly;
}

void HeadlessWindow::SetInputLimit(int id, int bytes) {
    if (Control* c = Find(id)) c->limit = bytes;
}

int HeadlessWindow::InputLimit(int id) const {
    const Control* c = Find(id);
    return c ? c->limit : 0;
}

void HeadlessWindow::SetIcon(int id, HICON icon) {
    if (Control* c = Find(id)) c->icon = icon;
}

HICON HeadlessWindow::Icon(int id) const {
    const Control* c = Find(id);
    return c ? c->icon : nullptr;
}

// Unlike the user's Focus, this needs neither an enabled control nor a tab stop; an unknown id or
// the window itself is ignored.
void HeadlessWindow::SetFocusControl(int id) {
    if (HasControl(id)) m_focus = id;
}

int HeadlessWindow::ListCount(int id) const {
    const Control* c = Find(id);
    // -1 tells an unknown control from an empty list.
    return c ? static_cast<int>(c->items.size()) : -1;
}

int HeadlessWindow::ListInsert(int id, int index, const CString& text) {
    Control* c = Find(id);
    if (c == nullptr) return -1;
    const int count = static_cast<int>(c->items.size());
    // An index out of range appends, so -1 means the end.
    if (index < 0 || index > count) index = count;
    c->items.insert(c->items.begin() + index, text);
    // Tips are keyed by item index and must move with their items. Inserting at 1 turns tips at 0
    // and 1 into tips at 0 and 2. A fresh map keeps a shifted tip from overwriting its neighbour.
    std::map<int, CString> moved;
    for (const auto& [i, tip] : c->tips) moved[i >= index ? i + 1 : i] = tip;
    c->tips = std::move(moved);
    // The same item stays selected. No selection, -1, is below any index and so is left alone.
    if (c->selection >= index) ++c->selection;
    return index;
}

CString HeadlessWindow::ListText(int id, int index) const {
    const Control* c = Find(id);
    if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return {};
    return c->items[static_cast<std::size_t>(index)];
}

int HeadlessWindow::ListSelection(int id) const {
    const Control* c = Find(id);
    return c ? c->selection : -1;
}

// Sends no notification; ChooseListItem adds that for the user's choice. An index out of range
// clears the selection but leaves the shown text as it was.
int HeadlessWindow::ListSelect(int id, int index) {
    Control* c = Find(id);
    if (c == nullptr) return -1;
    if (index < 0 || index >= static_cast<int>(c->items.size())) {
        c->selection = -1;
        return -1;
    }
    c->selection = index;
    c->text = c->items[static_cast<std::size_t>(index)];
    return index;
}

void HeadlessWindow::ListReset(int id) {
    if (Control* c = Find(id)) {
        c->items.clear();
        // Tips go with the items, or new items at the same indexes would inherit them.
        c->tips.clear();
        c->selection = -1;
    }
}

void HeadlessWindow::SetListItemTip(int id, int index, const CString& tip) {
    Control* c = Find(id);
    if (c && index >= 0 && index < static_cast<int>(c->items.size())) c->tips[index] = tip;
}

CString HeadlessWindow::ListItemTip(int id, int index) const {
    const Control* c = Find(id);
    if (c == nullptr) return {};
    const auto it = c->tips.find(index);
    return it == c->tips.end() ? CString() : it->second;
}

CRect HeadlessWindow::ControlClientRect(int id) const {
    const Control* c = Find(id);
    return c ? CRect{0, 0, c->rect.Width(), c->rect.Height()} : CRect{};
}

void HeadlessWindow::InvalidateControl(int id, bool erase) {
    Control* c = Find(id);
    if (c == nullptr) return;
    c->invalid = CRect{0, 0, c->rect.Width(), c->rect.Height()};
    c->erase = c->erase || erase;
}

void HeadlessWindow::RepaintControlNow(int id) {
    const Control* c = Find(id);
    if (c && c->invalid) PaintNow(id, *c->invalid);
}

// Gives a surface only for the control that PaintNow is painting at the moment, so a handler
// cannot draw outside WM_PAINT. The erase flag is handed out once.
RasterSurface* HeadlessWindow::BeginPaint(int id, CRect* update, bool* erase) {
    Control* c = Find(id);
    if (c == nullptr || id != m_painting) return nullptr;
    if (update) *update = m_paintUpdate;
    if (erase) *erase = c->erase;
    c->erase = false;
    return &c->pixels;
}

void HeadlessWindow::EndPaint(int id) {
    if (Control* c = Find(id)) c->invalid.reset();
}

void HeadlessWindow::SetProgressValue(int id, const ProgressValue& value) {
    if (Control* c = Find(id)) c->progress = value;
}

ProgressValue HeadlessWindow::Progress(int id) const {
    const Control* c = Find(id);
    return c ? c->progress : ProgressValue{};
}

// Delivers WM_PAINT to the dialog for the window or for one control. m_painting names the target
// for BeginPaint and also bars nesting: a request made during a paint returns at once, and another
// control's mark stays for a later pass.
void HeadlessWindow::PaintNow(int id, const CRect& part) {
    if (m_painting != kNoControlId) return;
    m_painting = id;
    m_paintUpdate = part;
    if (id == kSelf)
        m_dialog.SendMessage(WM_PAINT, 0, 0);
    else
        m_dialog.NativeControlMessage(id, WM_PAINT, 0, 0);
    m_painting = kNoControlId;
    // The mark goes even if the handler never called EndPaint, or each pass would paint the
    // control again. It is looked up anew because the handler ran in between.
    if (Control* c = Find(id)) c->invalid.reset();
}

void HeadlessWindow::PaintPending() {
    // Ids and areas are gathered first, since the handlers may change marks while they run. What
    // they invalidate in controls not gathered waits for the next pass.
    std::vector<std::pair<int, CRect>> pending;
    for (const auto& [id, c] : m_controls)
        if (c.invalid && (id == kSelf || IsPaintedKind(c.tmpl.kind))) pending.emplace_back(id, *c.invalid);
    for (const auto& [id, part] : pending) PaintNow(id, part);
}

// Paints the given area whether or not anything is marked invalid.
void HeadlessWindow::PaintPart(int id, const CRect& part) {
    if (Find(id)) PaintNow(id, part);
}

std::string HeadlessWindow::TextUtf8(int id) const { return cp936::ToUtf8(ControlText(id).view()); }

// The place within the window in pixels, where ControlClientRect starts at 0, 0.
CRect HeadlessWindow::ControlRect(int id) const {
    const Control* c = Find(id);
    return c ? c->rect : CRect{};
}

const RasterSurface* HeadlessWindow::Pixels(int id) const {
    const Control* c = Find(id);
    return c ? &c->pixels : nullptr;
}

// ---- the user's actions --------------------------------------------------

bool HeadlessWindow::TakesInput() const { return m_shown && IsControlEnabled(kSelf); }

bool HeadlessWindow::IsEdit(const Control& c) const {
    return c.tmpl.kind == ControlKind::Edit || c.tmpl.kind == ControlKind::MultiLineEdit;
}

// True means the click was delivered, not that the dialog did anything. A hidden or disabled
// window, a disabled button or another kind of control refuses it.
bool HeadlessWindow::Click(int id) {
    const Control* c = Find(id);
    if (!TakesInput() || c == nullptr || id == kSelf || !c->enabled) return false;
    if (c->tmpl.kind != ControlKind::PushButton) return false;
    // Focus moves before the notification, so that the handler already finds it on the button.
    if (c->tmpl.style & kStyleTabStop) m_focus = id;
    m_dialog.NativeCommand(id, BN_CLICKED);
    return true;
}

bool HeadlessWindow::Focus(int id) {
    const Control* c = Find(id);
    if (!TakesInput() || c == nullptr || !c->enabled || (c->tmpl.style & kStyleTabStop) == 0) return false;
    m_focus = id;
    return true;
}

std::string HeadlessWindow::TypedText(const Control& c) { return c.lines ? c.lines->Whole().str() : c.text.str(); }

// Typing turns line content into plain text. The handler runs inside this call, so a caller must
// look the control up again before using it further.
void HeadlessWindow::ReplaceTypedText(Control& c, std::string cp936) {
    c.text = CString(std::move(cp936));
    c.lines.reset();
    m_dialog.NativeCommand(c.tmpl.id, EN_CHANGE);
}

// Types one character at a time, with one EN_CHANGE for each that is accepted. A refused character
// is skipped and the rest still go in, but the result is then false. With a limit of 3 and "AB"
// present, a two-byte character finds room for 1 and is refused, while a following "C" fits and
// gives "ABC".
bool HeadlessWindow::Type(int id, std::string_view utf8) {
    Control* c = Find(id);
    if (!TakesInput() || c == nullptr || !c->enabled || c->readOnly || !IsEdit(*c)) return false;
    m_focus = id;
    bool all = true;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::string_view ch = NextCharacter(utf8, pos);
        pos += ch.size();
        // The keystroke must have a code page 936 form that still fits.
        const std::optional<std::string> bytes = AcceptEditText(ch, 0);
        // Read afresh for each character, as the handler may have rewritten the text after the
        // last one.
        const std::string typed = TypedText(*c);
        // The limit counts code page 936 bytes, not characters; 0 or less means no limit in
        // practice.
        const int room = c->limit > 0 ? c->limit - static_cast<int>(typed.size()) : 1 << 30;
        if (!bytes || static_cast<int>(bytes->size()) > room) {
            all = false;
            continue;
        }
        ReplaceTypedText(*c, typed + *bytes);
        c = Find(id);  // the handler may have changed the window
        if (c == nullptr) return false;
    }
    return all;
}

bool HeadlessWindow::Backspace(int id) {
    Control* c = Find(id);
    if (!TakesInput() || c == nullptr || !c->enabled || c->readOnly || !IsEdit(*c)) return false;
    std::string text = TypedText(*c);
    if (text.empty()) return false;
    // Cuts a whole character, so a two-byte one never leaves half of itself behind.
    text.resize(LastCharacterStart(text));
    ReplaceTypedText(*c, std::move(text));
    return true;
}

bool HeadlessWindow::ChooseListItem(int id, int index) {
    Control* c = Find(id);
    if (!TakesInput() || c == nullptr || !c->enabled || c->tmpl.kind != ControlKind::DropDownList) return false;
    if (index < 0 || index >= static_cast<int>(c->items.size())) return false;
    m_focus = id;
    // Selected before the notification, so that the handler reads the new item. Choosing the
    // current item again notifies as well.
    ListSelect(id, index);
    m_dialog.NativeCommand(id, CBN_SELCHANGE);
    return true;
}

// True says only that the key reached the dialog, which decides what it does.
bool HeadlessWindow::PressKey(DialogKey key) {
    if (!TakesInput()) return false;
    m_dialog.NativeKey(key);
    return true;
}

bool HeadlessWindow::PressCloseBox() {
    if (!TakesInput()) return false;
    // Takes the same path as a command chosen from the window menu.
    m_dialog.NativeSysCommand(SC_CLOSE);
    return true;
}

bool HeadlessWindow::OpenWindowMenu(MenuTrigger how) {
    static_cast<void>(how);  // the mouse and the keyboard open the same menu
    // Cleared before the checks, so that a failed opening does not leave the items of an earlier
    // one.
    m_lastMenu.clear();
    if (!TakesInput()) return false;
    CMenu* menu = m_dialog.GetSystemMenu(FALSE);
    if (menu == nullptr) return false;
    m_lastMenu = menu->Items();
    return true;
}

bool HeadlessWindow::ChooseWindowMenuItem(MenuTrigger how, UINT_PTR command) {
    if (!OpenWindowMenu(how)) return false;
    // A user can pick only what the menu shows, so the command must be among the items just read;
    // separators are passed over even if their id matches.
    const bool listed = std::any_of(m_lastMenu.begin(), m_lastMenu.end(), [command](const CMenu::Item& item) {
        return !item.IsSeparator() && item.id == command;
    });
    if (!listed) return false;
    m_dialog.NativeSysCommand(static_cast<UINT>(command));
    return true;
}

}  // namespace plat::headless
