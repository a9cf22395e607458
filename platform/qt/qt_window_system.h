// The real window system: Qt widgets for dialogs and message boxes, Qt's
// event loop for modal loops, and the shared EventCore fed from it. The
// QApplication is made by the first Reachable() that finds a display (or
// taken over when one exists already) and lives as long as this object;
// Qt's own texts are Chinese from then on.
// `argc` and `argv` must outlive the object, as Qt keeps them.
// Thread: everything on the user-interface thread (the one that calls
// Reachable first) except Wake and NowMs, which any thread may call.
#pragma once

#include <QApplication>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/event_pump.h"
#include "platform/qt/modal_loops.h"
#include "platform/qt/monotonic_clock.h"
#include "platform/qt/qt_text_renderer.h"
#include "platform/qt/qt_translations.h"
#include "platform/window_system.h"

namespace plat::qt {

class QtWindowSystem final : public IWindowSystem {
public:
    QtWindowSystem(int& argc, char** argv);
    ~QtWindowSystem() override;
    QtWindowSystem(const QtWindowSystem&) = delete;
    QtWindowSystem& operator=(const QtWindowSystem&) = delete;

    bool Reachable() override;
    CString UnreachableReason() override;
    std::unique_ptr<INativeWindow> CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl,
                                                      INativeWindow* owner) override;
    void RunModalLoop(CDialog& dialog) override;
    void EndModalLoop(CDialog& dialog) override;
    int ShowMessageBox(INativeWindow* owner, const CString& text, const CString& caption, UINT type) override;
    FileChooserResult ShowFileChooser(INativeWindow* owner, const FileChooserRequest& request) override;
    std::uint64_t NowMs() override;
    void TimersChanged() override;
    void Wake() override;

private:
    void StartApplication();

    int& m_argc;
    char** m_argv;
    std::optional<bool> m_reachable;
    std::string m_unreachableReason;  // UTF-8
    MonotonicClock m_clock;
    std::unique_ptr<QApplication> m_app;  // null when the application was there already
    std::unique_ptr<ChineseQtTexts> m_qtTexts;
    QtTextRenderer m_textRenderer;
    std::unique_ptr<EventPump> m_pump;
    std::atomic<EventPump*> m_wakeTarget{nullptr};
    ModalLoops m_loops;
};

}  // namespace plat::qt
