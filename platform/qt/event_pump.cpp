#include "platform/qt/event_pump.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <limits>

#include "platform/event_core.h"

namespace plat::qt {
namespace {

// Timers dispatched by one timeout at most, so that timers with no period
// cannot keep the loop from input.
constexpr int kTimersPerTimeout = 32;

QEvent::Type WakeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

EventPump::EventPump(const MonotonicClock& clock) : m_clock(clock) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimeout(); });
}

void EventPump::Wake() {
    if (m_wakePending.exchange(true)) return;
    QCoreApplication::postEvent(this, new QEvent(WakeEventType()));
}

bool EventPump::event(QEvent* event) {
    if (event->type() != WakeEventType()) return QObject::event(event);
    DispatchPosted();
    return true;
}

void EventPump::DispatchPosted() {
    // Cleared first: a post made while we dispatch needs a wake-up of its own.
    m_wakePending = false;
    EventCore::Instance().DispatchPosted();
    if (EventCore::Instance().HasPosted()) Wake();
}

void EventPump::TimersChanged() {
    const std::optional<std::uint64_t> deadline = EventCore::Instance().NextDeadline();
    if (!deadline) {
        m_timer.stop();
        return;
    }
    const std::uint64_t now = m_clock.NowMs();
    const std::uint64_t wait = *deadline > now ? *deadline - now : 0;
    m_timer.start(static_cast<int>(std::min<std::uint64_t>(wait, std::numeric_limits<int>::max())));
}

void EventPump::CatchUp() {
    TimersChanged();
    if (EventCore::Instance().HasPosted()) Wake();
}

void EventPump::OnTimeout() {
    DispatchPosted();
    const std::uint64_t now = m_clock.NowMs();
    for (int i = 0; i < kTimersPerTimeout && EventCore::Instance().DispatchOneDueTimer(now); ++i) {
    }
    TimersChanged();
}

}  // namespace plat::qt
