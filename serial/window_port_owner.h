// CWindowPortOwner: hands a port's notices on as messages to a window of
// the window layer, as posted or sent window messages.
// Threads: any; the window's messages run on its own thread.
#pragma once

#include "platform/event_core.h"
#include "serial/port_owner.h"

namespace quelb {

class CWindowPortOwner final : public IPortOwner {
public:
    void PostPortNotice(const PortNotice& notice) override {
        if (m_hWnd != nullptr && plat::IsWindow(m_hWnd)) plat::PostMessage(m_hWnd, notice.message, notice.port, notice.lParam);
    }
    void SendPortNotice(const PortNotice& notice) override {
        if (m_hWnd != nullptr && plat::IsWindow(m_hWnd)) plat::SendMessage(m_hWnd, notice.message, notice.port, notice.lParam);
    }

    plat::HWND m_hWnd = nullptr;  // set once, before the port opens
};

}  // namespace quelb
