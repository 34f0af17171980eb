#pragma once
// Test-side control of the platform clock (see qxplatform/clock.h).
// Real by default. In virtual mode a sleep advances virtual time at once and
// runs every event scheduled up to the new time, in due order, each with the
// virtual time set to its due time. In real mode, due events run lazily
// whenever the bus is touched (usbsim::Bus::instance()) or a sleep ends.
#include <chrono>
#include <cstdint>
#include <functional>

namespace usbsim {

class Clock {
public:
    using EventId = std::uint64_t;

    static void useVirtual();   // also resets virtual time to 0 and drops pending events
    static void useReal();      // drops pending events
    static bool isVirtual();

    static std::chrono::milliseconds now();
    // Virtual mode only: moves time forward, running due events.
    static void advance(std::chrono::milliseconds by);

    // Runs fn once the clock reaches now() + delay. Events run without any
    // clock lock held, so they may plug and unplug devices and schedule more.
    static EventId schedule(std::chrono::milliseconds delay, std::function<void()> fn);
    static void cancel(EventId id);
    static void runDue();       // runs events whose time has come
    static std::size_t pendingEvents();

    // Total virtual time slept through qxplatform::sleepFor / interruptibleSleepFor
    // since useVirtual(), for tests that assert exact waits.
    static std::chrono::milliseconds sleptVirtual();
};

} // namespace usbsim
