// HeadlessSystem: the window system without a screen, for the tests and the
// command line. It keeps time on a virtual clock that the test advances (or
// on the real clock), dispatches posted messages and window timers as the
// real window does (posted messages before timers, one at a time), runs
// modal loops and message boxes as nested loops that a test script fills in,
// and records every message box and modal run.
//
// A modal run starts the next script queued with ScriptNextModal, which acts
// as the user; a run without a script, or whose script leaves the dialog
// open, is ended with Esc as a user would. A message box runs its box
// script (which may advance the clock: the nested loop keeps dispatching)
// and is closed with OK; a Yes/No box is answered by the answer script, or
// without one with its default button. A file chooser asks its chooser
// script, which plays the user's choice; without one it is cancelled.
// Every chooser request is recorded.
//
// Threads: Wake (called by PostMessage) and WaitForPost may be used from any
// thread; everything else on the thread that made the system (the
// user-interface thread).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/headless_window.h"
#include "platform/window_system.h"

namespace plat::headless {

struct MessageBoxRecord {
    CString text;
    CString caption;
    UINT type = 0;
    int ownerTemplateId = 0;  // 0 without an owner
    std::uint64_t atMs = 0;
    std::string TextUtf8() const;
    std::string CaptionUtf8() const;
};

struct ModalRecord {
    int templateId = 0;
    int result = 0;
};

enum class ClockKind { Virtual, Real };

class HeadlessSystem final : public IWindowSystem {
public:
    using ModalScript = std::function<void(CDialog&, HeadlessWindow&)>;
    using BoxScript = std::function<void(const MessageBoxRecord&)>;
    using BoxAnswer = std::function<int(const MessageBoxRecord&)>;
    using ChooserScript = std::function<FileChooserResult(const FileChooserRequest&)>;

    explicit HeadlessSystem(ClockKind clock = ClockKind::Virtual);
    ~HeadlessSystem() override;
    HeadlessSystem(const HeadlessSystem&) = delete;
    HeadlessSystem& operator=(const HeadlessSystem&) = delete;

    // IWindowSystem
    bool Reachable() override { return m_reachable; }
    CString UnreachableReason() override { return m_reachable ? CString() : m_unreachableReason; }
    std::unique_ptr<INativeWindow> CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl,
                                                      INativeWindow* owner) override;
    void RunModalLoop(CDialog& dialog) override;
    void EndModalLoop(CDialog&) override {}
    int ShowMessageBox(INativeWindow* owner, const CString& text, const CString& caption, UINT type) override;
    FileChooserResult ShowFileChooser(INativeWindow* owner, const FileChooserRequest& request) override;
    std::uint64_t NowMs() override;
    void TimersChanged() override {}
    void Wake() override;

    void SetReachable(bool reachable, const char* reason = "the headless window system is switched off") {
        m_reachable = reachable;
        m_unreachableReason = reason;
    }
    void ScriptNextModal(ModalScript script) { m_modalScripts.push_back(std::move(script)); }
    void ScriptMessageBoxes(BoxScript script) { m_boxScript = std::move(script); }
    // Answers every following Yes/No box (IDYES or IDNO), after its box script.
    void AnswerMessageBoxes(BoxAnswer answer) { m_boxAnswer = std::move(answer); }
    // Plays every following file chooser; an empty script cancels them.
    void ScriptFileChooser(ChooserScript script) { m_chooserScript = std::move(script); }

    const std::vector<MessageBoxRecord>& MessageBoxes() const { return m_boxes; }
    const std::vector<ModalRecord>& ModalRuns() const { return m_modals; }
    const std::vector<FileChooserRequest>& FileChooserRequests() const { return m_chooserRequests; }
    // What went wrong in the harness itself (a script that left its dialog open).
    const std::vector<std::string>& Problems() const { return m_problems; }
    // Forgets the message boxes and modal runs recorded so far.
    void ClearRecords() {
        m_boxes.clear();
        m_modals.clear();
        m_chooserRequests.clear();
    }

    // Dispatches posted messages until none waits, then paints what waits.
    int Pump();
    // Lets `ms` milliseconds of virtual time pass, dispatching posted
    // messages and every timer tick in its order on the way.
    void Advance(std::uint64_t ms);
    // Blocks up to `realMs` of real time until a message is posted; true
    // when one waits.
    bool WaitForPost(std::uint64_t realMs);
    // On the real clock: dispatches posted messages and timer ticks as they
    // come until `done` holds (true) or `realMs` have passed (false).
    bool RunUntil(const std::function<bool()>& done, std::uint64_t realMs);

    static HeadlessWindow* WindowOf(CDialog& dialog);

private:
    void RunRealLoop(CDialog& dialog);
    void DispatchOrWait(std::uint64_t maxWaitMs);
    void PaintPending();
    static constexpr std::uint64_t kRealIdleWaitMs = 1000;
    void RecordModal(CDialog& dialog, int result);

    ClockKind m_clock;
    bool m_reachable = true;
    CString m_unreachableReason;
    std::uint64_t m_virtualNow = 0;
    std::uint64_t m_realStart = 0;
    std::deque<ModalScript> m_modalScripts;
    BoxScript m_boxScript;
    BoxAnswer m_boxAnswer;
    ChooserScript m_chooserScript;
    std::vector<FileChooserRequest> m_chooserRequests;
    std::vector<MessageBoxRecord> m_boxes;
    std::vector<ModalRecord> m_modals;
    std::vector<std::string> m_problems;

    std::mutex m_wakeLock;
    std::condition_variable m_wakeSignal;
    bool m_woken = false;
};

}  // namespace plat::headless
