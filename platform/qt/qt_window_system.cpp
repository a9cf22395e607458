/*
 * Brings Qt up on demand and routes dialogs, message boxes, file choosers, timers and wake-ups to
 * it. Reachable() is the gate: its first call decides whether Qt can run and, if so, starts the
 * application, and the calls that show something go through it first. The pump exists only after
 * that start, so the calls that use it either pass the gate or check for null.
 */
#include "platform/qt/qt_window_system.h"

#include <cstdio>

#include "platform/cp936.h"
#include "platform/qt/desktop_colours.h"
#include "platform/qt/display_probe.h"
#include "platform/qt/file_chooser.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_dialog_window.h"

namespace plat::qt {
namespace {

// Null for a null window and for one that is not a QtDialogWindow; the box or chooser is then
// given no owner widget.
QWidget* WidgetOf(INativeWindow* window) {
    auto* qtWindow = dynamic_cast<QtDialogWindow*>(window);
    return qtWindow ? qtWindow->Widget() : nullptr;
}

}  // namespace

QtWindowSystem::QtWindowSystem(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

QtWindowSystem::~QtWindowSystem() {
    // Cleared before the pump is destroyed, so that a Wake starting later finds null. The
    // translator and the application go last, in that order.
    m_wakeTarget = nullptr;
    m_pump.reset();
    // Another renderer may have been set meanwhile; only our own is withdrawn.
    if (&CurrentTextRenderer() == &m_textRenderer) SetTextRenderer(nullptr);
    m_qtTexts.reset();
    m_app.reset();
}

bool QtWindowSystem::Reachable() {
    // The first answer is final: a display that appears later is not noticed.
    if (m_reachable) return *m_reachable;
    if (QCoreApplication::instance() == nullptr)
        m_unreachableReason = WhyUnreachable(ReadDisplayEnvironment());
    else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        m_unreachableReason = "a Qt application without widgets runs already";
    m_reachable = m_unreachableReason.empty();
    if (*m_reachable) StartApplication();
    return *m_reachable;
}

CString QtWindowSystem::UnreachableReason() {
    if (Reachable()) return CString();
    // A reason that cannot be converted is handed over as its UTF-8 bytes.
    return CString(cp936::FromUtf8(m_unreachableReason).value_or(m_unreachableReason));
}

void QtWindowSystem::StartApplication() {
    if (QCoreApplication::instance() == nullptr) m_app = std::make_unique<QApplication>(m_argc, m_argv);
    // Windows come and go with the dialogs; the program ends when its own
    // code returns, not when the last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    m_qtTexts = std::make_unique<ChineseQtTexts>();
    SetTextRenderer(&m_textRenderer);
    TakeDesktopColours(QApplication::palette());
    m_pump = std::make_unique<EventPump>(m_clock);
    // Published only once the pump exists; a Wake before this does nothing.
    m_wakeTarget = m_pump.get();
    m_pump->CatchUp();
}

std::unique_ptr<INativeWindow> QtWindowSystem::CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl,
                                                                  INativeWindow* owner) {
    if (!Reachable()) return nullptr;
    return std::make_unique<QtDialogWindow>(dialog, tmpl, dynamic_cast<QtDialogWindow*>(owner));
}

void QtWindowSystem::RunModalLoop(CDialog& dialog) {
    if (m_pump == nullptr) return;
    m_pump->CatchUp();
    m_loops.Run(dialog);
}

void QtWindowSystem::EndModalLoop(CDialog& dialog) { m_loops.End(dialog); }

int QtWindowSystem::ShowMessageBox(INativeWindow* owner, const CString& text, const CString& caption, UINT type) {
    // Without a display the text goes to stderr, and the answer is IDOK whatever buttons `type`
    // asks for.
    if (!Reachable()) {
        std::fprintf(stderr, "%s: %s\n", cp936::ToUtf8(caption.view()).c_str(), cp936::ToUtf8(text.view()).c_str());
        return IDOK;
    }
    m_pump->CatchUp();
    return RunMessageBox(WidgetOf(owner), text, caption, type);
}

FileChooserResult QtWindowSystem::ShowFileChooser(INativeWindow* owner, const FileChooserRequest& request) {
    if (!Reachable()) return {};
    m_pump->CatchUp();
    return RunFileChooser(WidgetOf(owner), request);
}

std::uint64_t QtWindowSystem::NowMs() { return m_clock.NowMs(); }

void QtWindowSystem::TimersChanged() {
    if (m_pump) m_pump->TimersChanged();
}

void QtWindowSystem::Wake() {
    if (EventPump* pump = m_wakeTarget.load()) pump->Wake();
}

}  // namespace plat::qt
