// The bus, the clock and a device model used from several threads at once.
#include "usbsim/bus.h"
#include "usbsim/clock.h"
#include "usbsim/meridan_r7g2.h"

#include <qxplatform/clock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace usbsim;

namespace {

class SimBusThreaded : public ::testing::Test {
protected:
    void SetUp() override { Bus::instance().unplugAll(); }
    void TearDown() override
    {
        Bus::instance().unplugAll();
        Clock::useReal();
    }
};

TEST_F(SimBusThreaded, ConcurrentPlugsAndUnplugsAreAllHeard)
{
    std::atomic<int> plugged{0}, unplugged{0};
    const auto token = Bus::instance().addListener([&](const Attachment& a, bool isPlugged) {
        (isPlugged ? plugged : unplugged)++;
        Bus::instance().isAttached(a.id);   // listeners may look at the bus
    });
    constexpr int rounds = 500;
    auto worker = [&] {
        auto dev = MeridanR7G2::create();
        for (int i = 0; i < rounds; ++i) {
            Bus::instance().plug(dev);
            Bus::instance().attachments();
            Bus::instance().unplug(dev);
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    Bus::instance().removeListener(token);
    EXPECT_EQ(plugged, 2 * rounds);
    EXPECT_EQ(unplugged, 2 * rounds);
    EXPECT_TRUE(Bus::instance().attachments().empty());
}

// One thread switches the device to DFU mode and sleeps through its absence
// on the virtual clock while another keeps asking it for its status.
TEST_F(SimBusThreaded, DetachWhileAnotherThreadPollsOnVirtualTime)
{
    Clock::useVirtual();
    auto dev = MeridanR7G2::create();
    Bus::instance().plug(dev);
    std::atomic<bool> done{false};
    std::atomic<int> noDevice{0};
    std::thread poller([&] {
        while (!done) {
            std::uint8_t st[6];
            std::uint32_t len = 0;
            const auto iface = dev->productId() == 0x1540 ? 2 : 0;
            if (dev->controlRequest({0xA1, dfu::getStatus, 0, static_cast<std::uint16_t>(iface), 6}, st, len, 0)
                == ioreturn::noDevice)
                ++noDevice;
            qxplatform::sleepFor(1ms);
        }
    });
    std::uint32_t len = 0;
    ASSERT_EQ(dev->controlRequest({0x21, dfu::detach, 1000, 2, 0}, nullptr, len, 0), ioreturn::success);
    for (int i = 0; i < 10 && dev->productId() != 0x1542; ++i)
        qxplatform::sleepFor(1s);
    done = true;
    poller.join();
    EXPECT_EQ(dev->productId(), 0x1542);
    EXPECT_TRUE(Bus::instance().attachmentOf(dev.get()));
}

// On the real clock the return happens lazily, on whichever thread looks at
// the bus first once it is due.
TEST_F(SimBusThreaded, RealClockReturnRunsOnWhicheverThreadLooks)
{
    Clock::useReal();
    MeridanSettings s;
    s.leaveDelay = 0ms;
    s.detachReturnDelay = 30ms;
    auto dev = MeridanR7G2::create(s);
    Bus::instance().plug(dev);
    std::uint32_t len = 0;
    ASSERT_EQ(dev->controlRequest({0x21, dfu::resetIntoDfu, 0, 2, 0}, nullptr, len, 0), ioreturn::success);
    std::atomic<bool> back{false};
    auto looker = [&] {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!back && std::chrono::steady_clock::now() < until) {
            if (Bus::instance().attachmentOf(dev.get()) && dev->productId() == 0x1542)
                back = true;
            std::this_thread::sleep_for(1ms);
        }
    };
    std::thread a(looker), b(looker);
    a.join();
    b.join();
    EXPECT_TRUE(back);
}

} // namespace
