/*
 * Runs the program without a screen: it keeps the clock, dispatches the event core's posts and
 * timers, and lets scripts stand in for the user. Pump and Advance move virtual time along, while
 * DispatchOrWait is the single step behind both loops on the real clock. Each of them paints after
 * dispatching, so that the picture shows the state the handlers left.
 */
#include "platform/headless/headless_system.h"

#include <chrono>

#include "platform/cp936.h"
#include "platform/event_core.h"

namespace plat::headless {
namespace {

std::uint64_t RealMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::string MessageBoxRecord::TextUtf8() const { return cp936::ToUtf8(text.view()); }
std::string MessageBoxRecord::CaptionUtf8() const { return cp936::ToUtf8(caption.view()); }

HeadlessSystem::HeadlessSystem(ClockKind clock) : m_clock(clock), m_realStart(RealMs()) {
    SetWindowSystem(this);
}

HeadlessSystem::~HeadlessSystem() {
    // A system made later may have taken this one's place, and must stay current.
    if (CurrentWindowSystem() == this) SetWindowSystem(nullptr);
}

std::unique_ptr<INativeWindow> HeadlessSystem::CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl,
                                                                  INativeWindow* owner) {
    return std::make_unique<HeadlessWindow>(dialog, tmpl, owner);
}

HeadlessWindow* HeadlessSystem::WindowOf(CDialog& dialog) {
    return dynamic_cast<HeadlessWindow*>(dialog.NativeWindow());
}

std::uint64_t HeadlessSystem::NowMs() {
    // Real time is counted from construction, so both clocks start at about 0.
    return m_clock == ClockKind::Virtual ? m_virtualNow : RealMs() - m_realStart;
}

void HeadlessSystem::RecordModal(CDialog& dialog, int result) { m_modals.push_back({dialog.TemplateId(), result}); }

// The order is script, pump, real loop, Esc, forced end. The real loop returns only once the
// dialog is done, so Esc and IDABORT matter on the virtual clock alone.
void HeadlessSystem::RunModalLoop(CDialog& dialog) {
    HeadlessWindow* window = WindowOf(dialog);
    if (!m_modalScripts.empty() && window != nullptr) {
        // The script leaves the queue before anything runs, because a nested dialog opened by a
        // message or by the script itself takes the next one. It is used up even when the first
        // Pump already ends the dialog.
        ModalScript script = std::move(m_modalScripts.front());
        m_modalScripts.pop_front();
        Pump();
        if (!dialog.IsModalDone()) script(dialog, *window);
    }
    Pump();
    if (m_clock == ClockKind::Real) RunRealLoop(dialog);
    if (!dialog.IsModalDone() && window != nullptr) window->PressKey(DialogKey::Escape);
    if (!dialog.IsModalDone()) {
        m_problems.push_back("dialog " + std::to_string(dialog.TemplateId()) + " would not end");
        dialog.EndDialog(IDABORT);
    }
}

void HeadlessSystem::RunRealLoop(CDialog& dialog) {
    while (!dialog.IsModalDone()) DispatchOrWait(kRealIdleWaitMs);
}

// One step of a loop on the real clock: a due timer tick, or a wait for the
// next post no longer than `maxWaitMs` or than the next timer is away.
void HeadlessSystem::DispatchOrWait(std::uint64_t maxWaitMs) {
    EventCore& core = EventCore::Instance();
    const std::optional<std::uint64_t> next = core.NextDeadline();
    const std::uint64_t now = NowMs();
    if (next && *next <= now) {
        core.DispatchOneDueTimer(now);
    } else {
        // With now at 1000, a timer at 1050 and a limit of 1000, the wait is 50 ms. The
        // subtraction cannot wrap, as a deadline at or before now took the other branch.
        const std::uint64_t untilTimer = next ? *next - now : maxWaitMs;
        WaitForPost(untilTimer < maxWaitMs ? untilTimer : maxWaitMs);
    }
    // One batch, as the real window's loop takes them: posts that keep
    // coming (a line that never falls quiet) must not keep timers, time-outs
    // and the caller's checks from their turn.
    EventCore::Instance().DispatchPosted();
    PaintPending();
}

// The condition is tested before the time, so a limit of 0 still checks it once.
bool HeadlessSystem::RunUntil(const std::function<bool()>& done, std::uint64_t realMs) {
    const std::uint64_t until = RealMs() + realMs;
    while (!done()) {
        const std::uint64_t now = RealMs();
        if (now >= until) return false;
        DispatchOrWait(until - now);
    }
    return true;
}

int HeadlessSystem::ShowMessageBox(INativeWindow* owner, const CString& text, const CString& caption, UINT type) {
    MessageBoxRecord record{text, caption, type, 0, NowMs()};
    for (HeadlessWindow* w : HeadlessWindow::All())
        if (w == owner) record.ownerTemplateId = w->Dialog().TemplateId();
    // The script gets the local record, not the stored one: a box it opens in turn adds to m_boxes
    // and may move the elements.
    m_boxes.push_back(record);
    // The box is open while its script runs; the script may let time pass.
    if (m_boxScript) m_boxScript(record);
    if ((type & MB_TYPEMASK) != MB_YESNO) return IDOK;
    if (m_boxAnswer) return m_boxAnswer(record);
    return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
}

FileChooserResult HeadlessSystem::ShowFileChooser(INativeWindow*, const FileChooserRequest& request) {
    m_chooserRequests.push_back(request);
    return m_chooserScript ? m_chooserScript(request) : FileChooserResult{};
}

int HeadlessSystem::Pump() {
    // DispatchPosted takes only what waits when it starts, so it is repeated until a batch is
    // empty; handlers that post more are followed to the end.
    int done = 0;
    while (int n = EventCore::Instance().DispatchPosted()) done += n;
    PaintPending();
    return done;
}

void HeadlessSystem::PaintPending() {
    // A copy is walked because a paint handler that creates a window changes the registry.
    for (HeadlessWindow* w : std::vector<HeadlessWindow*>(HeadlessWindow::All())) w->PaintPending();
}

// Time jumps from deadline to deadline. From 0, with one timer of period 100, Advance(250) ticks
// at 100 and 200 and ends at 250. Pumping before each look at the deadlines lets messages set or
// stop timers first.
void HeadlessSystem::Advance(std::uint64_t ms) {
    EventCore& core = EventCore::Instance();
    const std::uint64_t target = m_virtualNow + ms;
    for (;;) {
        Pump();
        const std::optional<std::uint64_t> next = core.NextDeadline();
        if (!next || *next > target) break;
        // A handler may advance the clock itself, through a box script for instance, so neither
        // this step nor the last one may set it back.
        if (*next > m_virtualNow) m_virtualNow = *next;
        core.DispatchOneDueTimer(m_virtualNow);
    }
    if (target > m_virtualNow) m_virtualNow = target;
    Pump();
}

void HeadlessSystem::Wake() {
    {
        // Setting the flag under the lock keeps a wake from slipping in between the waiter's check
        // and its sleep, where the signal would be lost.
        std::lock_guard<std::mutex> hold(m_wakeLock);
        m_woken = true;
    }
    m_wakeSignal.notify_all();
}

bool HeadlessSystem::WaitForPost(std::uint64_t realMs) {
    std::unique_lock<std::mutex> hold(m_wakeLock);
    m_wakeSignal.wait_for(hold, std::chrono::milliseconds(realMs),
                          [this] { return m_woken || EventCore::Instance().HasPosted(); });
    // The flag is used up so that the next wait can block again. The result comes from the queue,
    // so a wake without a message gives false.
    m_woken = false;
    return EventCore::Instance().HasPosted();
}

}  // namespace plat::headless
