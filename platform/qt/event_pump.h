// Feeds the shared EventCore from Qt's event loop: one custom event carries
// a wake-up for posted messages, and one single-shot precise timer stands
// for the earliest window timer. Every loop Qt runs (the modal loops,
// message boxes, menus) therefore dispatches both.
// Thread: Wake from any thread; everything else on the user-interface
// thread, where the object must live.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>

#include "platform/qt/monotonic_clock.h"

namespace plat::qt {

class EventPump : public QObject {
public:
    explicit EventPump(const MonotonicClock& clock);

    // Any thread. At most one wake-up waits at a time.
    void Wake();
    // The earliest timer deadline may have changed.
    void TimersChanged();
    // Arms the timer and wakes for messages that wait now: at start, and
    // before a nested loop, which may run from inside a dispatch (a timer's
    // handler that shows a message box) and must dispatch what waits too.
    void CatchUp();

protected:
    bool event(QEvent* event) override;

private:
    void DispatchPosted();
    void OnTimeout();

    const MonotonicClock& m_clock;
    std::atomic<bool> m_wakePending{false};
    QTimer m_timer;
};

}  // namespace plat::qt
