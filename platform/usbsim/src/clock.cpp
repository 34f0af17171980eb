// The platform clock and its test-side control.
//
// Real mode: time is the steady clock; scheduled events run lazily, whenever
// the bus is looked at or a sleep of the platform clock ends.
// Virtual mode: time only moves when someone sleeps (or a test advances it);
// a sleep moves it at once and runs every event that falls due on the way,
// in due order, with the time set to each event's due time while it runs.
//
// Events never run with the clock's lock held: a device model's event plugs
// and unplugs devices, schedules further events and reads the time.
#include "usbsim/clock.h"

#include <qxplatform/clock.h>

#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace usbsim {
namespace {

using std::chrono::milliseconds;

struct Event {
    Clock::EventId id = 0;
    std::function<void()> fn;
};

struct ClockState {
    std::mutex mutex;
    bool isVirtual = false;
    milliseconds virtualNow{0};
    milliseconds slept{0};
    // Keyed by (due time, sequence) so that events with the same due time
    // run in the order they were scheduled.
    std::map<std::pair<milliseconds, std::uint64_t>, Event> events;
    std::uint64_t nextSequence = 1;
    Clock::EventId nextId = 1;
    const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();

    milliseconds nowLocked() const
    {
        if (isVirtual)
            return virtualNow;
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - origin);
    }
};

// Function-local, so that it exists for the platform's own static
// initialisers (the simulated device read from the environment) whatever
// the order of translation units.
ClockState& state()
{
    static ClockState s;
    return s;
}

// Guards against a due event that looks at the bus (and so asks for due
// events again) running the queue recursively on the same thread.
thread_local bool runningEvents = false;

class RunningGuard {
public:
    RunningGuard() : previous_(runningEvents) { runningEvents = true; }
    ~RunningGuard() { runningEvents = previous_; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    bool previous_;
};

// Takes the earliest event due at or before limit out of the queue. In
// virtual mode the time is moved to the event's due time (never backwards:
// another thread may have slept further meanwhile).
bool takeDue(milliseconds limit, bool moveVirtualTime, std::function<void()>& fn)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.events.empty())
        return false;
    auto first = s.events.begin();
    if (first->first.first > limit)
        return false;
    if (moveVirtualTime && s.isVirtual)
        s.virtualNow = std::max(s.virtualNow, first->first.first);
    fn = std::move(first->second.fn);
    s.events.erase(first);
    return true;
}

void realSleep(milliseconds duration, bool interruptible)
{
    if (interruptible) {
        boost::this_thread::interruption_point();
        if (duration.count() > 0)
            boost::this_thread::sleep_for(boost::chrono::milliseconds(duration.count()));
        boost::this_thread::interruption_point();
    } else if (duration.count() > 0) {
        std::this_thread::sleep_for(duration);
    }
    Clock::runDue();
}

void virtualSleep(milliseconds duration)
{
    if (duration.count() < 0)
        duration = milliseconds(0);
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.slept += duration;
    }
    Clock::advance(duration);
}

} // namespace

void Clock::useVirtual()
{
    auto& s = state();
    decltype(s.events) dropped;
    {
        std::lock_guard lock(s.mutex);
        s.isVirtual = true;
        s.virtualNow = milliseconds(0);
        s.slept = milliseconds(0);
        dropped.swap(s.events);
    }
    // Dropped events (and what they captured) die outside the lock.
}

void Clock::useReal()
{
    auto& s = state();
    decltype(s.events) dropped;
    {
        std::lock_guard lock(s.mutex);
        s.isVirtual = false;
        dropped.swap(s.events);
    }
}

bool Clock::isVirtual()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.isVirtual;
}

std::chrono::milliseconds Clock::now()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.nowLocked();
}

void Clock::advance(std::chrono::milliseconds by)
{
    auto& s = state();
    milliseconds target;
    {
        std::lock_guard lock(s.mutex);
        if (!s.isVirtual)
            return;
        target = s.virtualNow + std::max(by, milliseconds(0));
    }
    RunningGuard guard;
    std::function<void()> fn;
    while (takeDue(target, true, fn)) {
        fn();
        fn = nullptr;
    }
    std::lock_guard lock(s.mutex);
    if (s.isVirtual)
        s.virtualNow = std::max(s.virtualNow, target);
}

Clock::EventId Clock::schedule(std::chrono::milliseconds delay, std::function<void()> fn)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const auto due = s.nowLocked() + std::max(delay, milliseconds(0));
    const EventId id = s.nextId++;
    s.events.emplace(std::make_pair(due, s.nextSequence++), Event{id, std::move(fn)});
    return id;
}

void Clock::cancel(EventId id)
{
    auto& s = state();
    std::function<void()> dropped;
    std::lock_guard lock(s.mutex);
    for (auto it = s.events.begin(); it != s.events.end(); ++it) {
        if (it->second.id == id) {
            dropped = std::move(it->second.fn);
            s.events.erase(it);
            break;
        }
    }
    // dropped is destroyed after the lock is released (declared before it).
}

void Clock::runDue()
{
    if (runningEvents)
        return;
    RunningGuard guard;
    std::function<void()> fn;
    for (;;) {
        const milliseconds limit = now();
        if (!takeDue(limit, false, fn))
            break;
        fn();
        fn = nullptr;
    }
}

std::size_t Clock::pendingEvents()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.events.size();
}

std::chrono::milliseconds Clock::sleptVirtual()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.slept;
}

} // namespace usbsim

namespace qxplatform {

void sleepFor(std::chrono::milliseconds duration)
{
    if (usbsim::Clock::isVirtual())
        usbsim::virtualSleep(duration);
    else
        usbsim::realSleep(duration, false);
}

void interruptibleSleepFor(std::chrono::milliseconds duration)
{
    if (usbsim::Clock::isVirtual()) {
        boost::this_thread::interruption_point();
        usbsim::virtualSleep(duration);
        boost::this_thread::interruption_point();
    } else {
        usbsim::realSleep(duration, true);
    }
}

std::chrono::milliseconds now()
{
    return usbsim::Clock::now();
}

} // namespace qxplatform
