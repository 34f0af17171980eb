// Scans on two threads at once while devices come and go: each factory arms
// on its own thread's run loop, and the HID cache that the scans fill and the
// watcher's departures prune is only touched under its mutex.
#include "factory_fixture.h"

#include "hwio/HIDDeviceCache.h"

#include <atomic>
#include <deque>
#include <thread>

using namespace hwiotest;

TEST_F(DiscoveryTest, ConcurrentScansFillAndPruneTheHidCacheSafely)
{
    // Vendor given, so every scan reads each identity through the cache.
    const USBDeviceFilter filter(eUSBDeviceType::HID, 0xF1A7, 0, "hid-guid-magic", "IOHIDDevice");
    auto stay = usbsim::HidDevice::create(hid(0xF1A7, 0x1600));
    usbsim::Bus::instance().plug(stay);

    std::atomic<bool> done{false};
    auto scanner = [&](unsigned& rounds, unsigned& missing) {
        while (!done.load()) {
            std::vector<Seen> seen;
            USBDeviceFactory factory;
            factory.setCallbacks(recorder(seen), {});
            factory.initWithDeviceFilter(filter, false);
            factory.deInit();
            ++rounds;
            if (seen.empty())   // the device that stays must always be found
                ++missing;
        }
    };
    unsigned roundsA = 0, roundsB = 0, missingA = 0, missingB = 0;
    std::thread a(scanner, std::ref(roundsA), std::ref(missingA));
    std::thread b(scanner, std::ref(roundsB), std::ref(missingB));

    // This thread watches: new devices arrive (new services, so the scanners
    // miss the cache and store), older ones leave (and are erased).
    std::vector<Seen> added, removed;
    USBDeviceFactory watcher;
    watcher.setCallbacks(recorder(added), recorder(removed));
    ASSERT_TRUE(watcher.initWithDeviceFilter(filter, true));
    std::deque<std::shared_ptr<usbsim::HidDevice>> coming;
    for (std::uint16_t i = 0; i < 40; ++i) {
        coming.push_back(usbsim::HidDevice::create(hid(0xF1A7, static_cast<std::uint16_t>(0x1610 + i))));
        usbsim::Bus::instance().plug(coming.back());
        if (coming.size() > 3) {
            usbsim::Bus::instance().unplug(coming.front());
            coming.pop_front();
        }
        runLoopOnce();
        std::this_thread::yield();
    }
    done = true;
    a.join();
    b.join();
    watcher.deInit();

    EXPECT_EQ(added.size(), 41u);
    EXPECT_EQ(removed.size(), 37u);
    EXPECT_EQ(missingA + missingB, 0u);
    EXPECT_GT(roundsA + roundsB, 0u);
    std::lock_guard lock(s_csHIDDeviceInfos);
    EXPECT_EQ(s_mapHIDDeviceInfos.count(added[0].service), 1u);   // the device that stayed
}
