// The nested Qt event loops of the running modal dialogs, one per dialog,
// so that ending a dialog quits its own loop however deeply loops nest.
// Thread: the user-interface thread.
#pragma once

#include <map>

namespace plat {
class CDialog;
}

class QEventLoop;

namespace plat::qt {

class ModalLoops {
public:
    // Returns when EndModalLoop(dialog) was called, at once when the
    // dialog has ended already.
    void Run(CDialog& dialog);
    void End(CDialog& dialog);

private:
    std::map<const CDialog*, QEventLoop*> m_running;
};

}  // namespace plat::qt
