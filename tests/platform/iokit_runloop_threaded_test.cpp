// Notifications cross threads only through a run loop that somebody runs:
// a watcher thread waits in its run loop while another thread changes the bus.
#include "iokit_fixture.h"

#include <atomic>
#include <thread>

namespace qxtest {
namespace {

using RunLoopThreadedTest = IOKitTest;

TEST_F(RunLoopThreadedTest, AWatchingThreadHearsPlugsMadeElsewhere)
{
    std::atomic<bool> armed{false};
    std::vector<io_service_t> added;
    std::vector<io_service_t> removed;
    // The Watch is built on the watcher thread so that its source joins that thread's run loop.
    // The flag armed tells the main thread when plugging will be heard.
    std::thread watcher([&] {
        Watch watch(matchingFor("IOUSBDevice", 0xF1A7, 0x1542));
        armed = true;
        // Until one arrival and one departure were heard, or give up after 10 s.
        for (int i = 0; i < 100 && (watch.added.empty() || watch.removed.empty()); ++i)
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true);
        added = watch.added;
        removed = watch.removed;
        // The names are retained before the Watch is destroyed at the end of the lambda, because
        // disarm() releases its own references; releaseAll below gives back these extra ones.
        for (io_service_t s : added)
            IOObjectRetain(s);
        for (io_service_t s : removed)
            IOObjectRetain(s);
    });
    while (!armed)
        std::this_thread::yield();

    auto device = plug(0xF1A7, 0x1542);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    usbsim::Bus::instance().unplug(device);
    watcher.join();

    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(removed.size(), 1u);
    // The name is the same because the watcher still held the arrival's reference when the
    // departure was handed out.
    EXPECT_EQ(added[0], removed[0]);
    releaseAll(added);
    releaseAll(removed);
}

TEST_F(RunLoopThreadedTest, ReferenceCountingHoldsUnderContention)
{
    CFStringRef shared = CFStringCreateWithCString(nullptr, "shared", kCFStringEncodingUTF8);
    std::vector<std::thread> threads;
    // Each of four threads does 2000 balanced retain/release pairs on shared. Thread 0 also plugs
    // and unplugs a device at i = 0, 200, …, 1800, ten times in all.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                CFRetain(shared);
                const SInt32 v = i;
                CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
                CFRelease(n);
                CFRelease(shared);
                if (t == 0 && i % 200 == 0) {
                    auto d = std::make_shared<TestDevice>(0xF1A7, 0x1540);
                    usbsim::Bus::instance().plug(d);
                    usbsim::Bus::instance().unplug(d);
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // Once every pair has balanced, only the creation's reference is left.
    EXPECT_EQ(CFGetRetainCount(shared), 1);
    CFRelease(shared);
}

} // namespace
} // namespace qxtest
