/*
 * Run holds its caller in a local event loop listed under the dialog, until End looks that loop up
 * and quits it.
 */
#include "platform/qt/modal_loops.h"

#include <QEventLoop>

#include "platform/dialog.h"

namespace plat::qt {

void ModalLoops::Run(CDialog& dialog) {
    if (dialog.IsModalDone() || m_running.count(&dialog) != 0) return;
    QEventLoop loop;
    m_running[&dialog] = &loop;
    loop.exec();
    m_running.erase(&dialog);
}

void ModalLoops::End(CDialog& dialog) {
    // A dialog without a running loop is passed over.
    if (const auto it = m_running.find(&dialog); it != m_running.end()) it->second->quit();
}

}  // namespace plat::qt
