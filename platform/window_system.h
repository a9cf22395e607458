// The window system: makes dialog windows, runs modal loops, shows message
// boxes, keeps time and wakes the user-interface thread for posted messages.
// One backend is current for the process (the real window or the headless
// one); CMake links exactly one of them into each program.
// Thread: everything on the user-interface thread except Wake, which any
// thread may call.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/cstring.h"
#include "platform/dialog_template.h"
#include "platform/file_chooser.h"
#include "platform/native_window.h"
#include "platform/types.h"

namespace plat {

class CDialog;
class EventCore;

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;

    // The start-up check: can the window system be reached at all?
    virtual bool Reachable() = 0;
    // Why Reachable says no, in English for the standard error stream (what
    // is missing, e.g. "neither DISPLAY nor WAYLAND_DISPLAY is set"); empty
    // when it says yes.
    virtual CString UnreachableReason() { return CString(); }

    virtual std::unique_ptr<INativeWindow> CreateDialogWindow(CDialog& dialog,
                                                              const DialogTemplate& tmpl,
                                                              INativeWindow* owner) = 0;

    // Runs a nested loop that dispatches everything until the dialog has
    // ended (CDialog::IsModalDone). EndModalLoop is called by EndDialog.
    virtual void RunModalLoop(CDialog& dialog) = 0;
    virtual void EndModalLoop(CDialog& dialog) = 0;

    // A modal message box with a nested loop; returns the button pressed.
    virtual int ShowMessageBox(INativeWindow* owner, const CString& text, const CString& caption,
                               UINT type) = 0;

    // A modal file chooser with a nested loop; the user's choice. A backend
    // without one answers as a cancelled chooser.
    virtual FileChooserResult ShowFileChooser(INativeWindow* /*owner*/, const FileChooserRequest& /*request*/) {
        return {};
    }

    // Milliseconds of the clock that timers run on; monotonic.
    virtual std::uint64_t NowMs() = 0;

    // The earliest timer deadline may have changed.
    virtual void TimersChanged() = 0;

    // Any thread: a message was posted and waits for dispatch.
    virtual void Wake() = 0;
};

// The current window system; null before one is installed.
IWindowSystem* CurrentWindowSystem();
void SetWindowSystem(IWindowSystem* system);

// The backend that CMake linked into this program.
std::unique_ptr<IWindowSystem> CreateDefaultWindowSystem(int& argc, char** argv);

// Milliseconds since some start, wrapping at 2^32, on the window system's clock.
DWORD GetTickCount();

}  // namespace plat
