// IPortOwner: who hears a serial port object's notices (the receive notice
// and the line events of port_messages.h). The port calls it from its
// worker threads; the owner hands each notice to its own thread, in the
// order posted, and keeps its own handlers off the workers' threads.
#pragma once

#include "platform/types.h"

namespace quelb {

struct PortNotice {
    plat::UINT message = 0;  // WM_PORT_RECEIVE, WM_PORT_CTS, ...
    plat::WPARAM port = 0;   // always the port's m_nPort
    plat::LPARAM lParam = 0;
};

class IPortOwner {
public:
    // Queues the notice for the owner's thread and returns at once. Any thread.
    virtual void PostPortNotice(const PortNotice& notice) = 0;
    // Has the owner's thread handle the notice and returns when it has (or
    // when the owner takes no more). Any thread but the owner's.
    virtual void SendPortNotice(const PortNotice& notice) = 0;

protected:
    ~IPortOwner() = default;
};

}  // namespace quelb
