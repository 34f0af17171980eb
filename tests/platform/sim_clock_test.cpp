// The platform clock on virtual time, and the bus's bookkeeping.
#include "usbsim/bus.h"
#include "usbsim/clock.h"

#include <qxplatform/clock.h>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace std::chrono_literals;
using usbsim::Clock;

namespace {

// A device with fixed ids and an empty configuration that stalls every control request and reports
// zero bytes; it serves only as something to plug into the bus.
class NullDevice : public usbsim::VirtualDevice {
public:
    std::uint16_t vendorId() const override { return 1; }
    std::uint16_t productId() const override { return 2; }
    std::uint16_t releaseNumber() const override { return 3; }
    std::vector<std::uint8_t> configurationDescriptor() const override { return {}; }
    std::int32_t controlRequest(const usbsim::Setup&, std::uint8_t*, std::uint32_t& lenDone,
                                std::uint32_t) override
    {
        lenDone = 0;
        return usbsim::ioreturn::pipeStalled;
    }
};

class SimClock : public ::testing::Test {
protected:
    // Virtual time is chosen before the bus is touched, and the bus is emptied so each test starts
    // with no attachments.
    void SetUp() override
    {
        Clock::useVirtual();
        usbsim::Bus::instance().unplugAll();
    }
    // Restores the real clock so later tests do not inherit virtual time.
    void TearDown() override
    {
        usbsim::Bus::instance().unplugAll();
        Clock::useReal();
    }
};

TEST_F(SimClock, SleepRunsDueEventsInOrderAtTheirDueTimes)
{
    std::vector<std::pair<int, long>> seen;
    Clock::schedule(300ms, [&] { seen.emplace_back(3, qxplatform::now().count()); });
    // Events due at the same 100 ms run in the order they were scheduled, so 1 comes before 11;
    // the event scheduled inside 1 is due at 150, 50 ms after its parent's due time.
    Clock::schedule(100ms, [&] {
        seen.emplace_back(1, qxplatform::now().count());
        // Scheduled from an event: relative to the event's own due time.
        Clock::schedule(50ms, [&] { seen.emplace_back(2, qxplatform::now().count()); });
    });
    Clock::schedule(100ms, [&] { seen.emplace_back(11, qxplatform::now().count()); });
    Clock::schedule(1000ms, [&] { seen.emplace_back(4, qxplatform::now().count()); });

    // The sleep runs every event due within 500 ms and leaves the clock at 500; the 1000 ms event
    // stays pending.
    qxplatform::sleepFor(500ms);

    const std::vector<std::pair<int, long>> expected{{1, 100}, {11, 100}, {2, 150}, {3, 300}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(qxplatform::now(), 500ms);
    EXPECT_EQ(Clock::pendingEvents(), 1u);
    EXPECT_EQ(Clock::sleptVirtual(), 500ms);

    // advance moves time to 1000 and runs the last event there, but only sleeps add to
    // sleptVirtual.
    Clock::advance(500ms);   // not a sleep: not counted as slept
    EXPECT_EQ(seen.back(), (std::pair<int, long>{4, 1000}));
    EXPECT_EQ(Clock::sleptVirtual(), 500ms);
}

TEST_F(SimClock, CancelledAndDroppedEventsNeverRun)
{
    int runs = 0;
    const auto id = Clock::schedule(10ms, [&] { ++runs; });
    Clock::cancel(id);
    Clock::schedule(10ms, [&] { ++runs; });
    // Selecting virtual time again empties the schedule, so the second event, never cancelled, is
    // dropped too.
    Clock::useVirtual();
    EXPECT_EQ(Clock::pendingEvents(), 0u);
    qxplatform::sleepFor(1s);
    EXPECT_EQ(runs, 0);
}

TEST_F(SimClock, InterruptibleSleepIsAnInterruptionPointOnBothClocks)
{
    for (bool isVirtual : {true, false}) {
        if (isVirtual)
            Clock::useVirtual();
        else
            Clock::useReal();
        std::atomic<bool> interrupted{false};
        boost::thread worker([&] {
            try {
                // Waits until the interruption is requested, then sleeps.
                for (;;)
                    qxplatform::interruptibleSleepFor(isVirtual ? 1000ms : 5ms);
            } catch (const boost::thread_interrupted&) {
                interrupted = true;
            }
        });
        // The request may come before the worker first sleeps; it stays pending until the worker
        // reaches an interruption point.
        worker.interrupt();
        worker.join();
        EXPECT_TRUE(interrupted) << (isVirtual ? "virtual" : "real");
    }
}

TEST_F(SimClock, PlainSleepIsNoInterruptionPoint)
{
    std::atomic<bool> finished{false};
    boost::thread worker([&] {
        // sleepFor never acts on the pending interruption, so both sleeps finish and finished is
        // set.
        qxplatform::sleepFor(10ms);
        qxplatform::sleepFor(10ms);
        finished = true;
    });
    worker.interrupt();
    worker.join();
    EXPECT_TRUE(finished);
}

TEST_F(SimClock, RealModeRunsDueEventsWhenTheBusIsTouched)
{
    Clock::useReal();
    std::atomic<int> runs{0};
    Clock::schedule(0ms, [&] { ++runs; });
    Clock::schedule(1h, [&] { ++runs; });
    // On the real clock, touching the bus is what runs due events: the 0 ms event runs, the one an
    // hour away stays pending.
    usbsim::Bus::instance();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Clock::pendingEvents(), 1u);
}

TEST_F(SimClock, BusTracksAttachmentsAndTellsListeners)
{
    auto& bus = usbsim::Bus::instance();
    std::vector<std::pair<std::uint64_t, bool>> heard;
    // The listener runs after the bus has changed, so isAttached already matches the plugged flag.
    const auto token = bus.addListener([&](const usbsim::Attachment& a, bool plugged) {
        // Listeners may look at the bus: it is not locked.
        EXPECT_EQ(usbsim::Bus::instance().isAttached(a.id), plugged);
        heard.emplace_back(a.id, plugged);
    });
    auto a = std::make_shared<NullDevice>();
    auto b = std::make_shared<NullDevice>();
    const auto idA = bus.plug(a);
    const auto idB = bus.plug(b);
    // The repeated plug is also not heard again: the expected list holds idA's plug only once.
    EXPECT_EQ(bus.plug(a), idA);   // already plugged: same attachment
    bus.unplug(a);
    const auto idA2 = bus.plug(a);
    EXPECT_NE(idA2, idA);          // a new plug is a new attachment
    ASSERT_EQ(bus.attachments().size(), 2u);
    // Unplugging a and plugging it again places its new attachment after b's.
    EXPECT_EQ(bus.attachments()[0].id, idB);
    EXPECT_EQ(bus.attachmentOf(a.get())->id, idA2);
    // unplugAll reports each removal in attachment order: b first, then a's second attachment.
    bus.unplugAll();
    bus.removeListener(token);
    // After removeListener nothing is heard, so this plug is missing from the expected list;
    // TearDown unplugs it.
    bus.plug(a);

    const std::vector<std::pair<std::uint64_t, bool>> expected{
        {idA, true}, {idB, true}, {idA, false}, {idA2, true}, {idB, false}, {idA2, false}};
    EXPECT_EQ(heard, expected);
}

} // namespace
