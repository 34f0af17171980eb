// Services, matching notifications and the reference rules discovery relies on.
#include "iokit_fixture.h"

#include <IOKit/IOCFPlugIn.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/usb/IOUSBLib.h>
#include <mach/mach.h>

#include <functional>
#include <string>
#include <utility>

namespace qxtest {
namespace {

using NotificationTest = IOKitTest;

TEST_F(NotificationTest, FirstMatchHandsOutEachMatchingServiceOnceWithOneReference)
{
    // All three devices have an IOUSBDevice service, and the third also gets an IOHIDDevice one
    // from its extra class list. Only the first carries both ids that byIds asks for, so byIds
    // sees 1, byClass sees 3 and hid sees 1.
    plug(0xF1A7, 0x1540);
    plug(0xF1A7, 0x1234);
    plug(0x0001, 0x1540, {"IOHIDDevice"});

    // The Watch constructor drains the first-match iterator itself, so devices plugged before it
    // appear in added without running the run loop.
    Watch byIds(matchingFor("IOUSBDevice", 0xF1A7, 0x1540));
    ASSERT_EQ(byIds.added.size(), 1u);
    EXPECT_EQ(serviceClass(byIds.added[0]), "IOUSBDevice");
    EXPECT_EQ(ioRetainCount(byIds.added[0]), 1u);   // ours: the registry's hold is not the caller's
    EXPECT_TRUE(byIds.removed.empty());

    Watch byClass(matchingFor("IOUSBDevice"));
    EXPECT_EQ(byClass.added.size(), 3u);
    Watch hid(matchingFor("IOHIDDevice"));
    ASSERT_EQ(hid.added.size(), 1u);
    EXPECT_EQ(serviceClass(hid.added[0]), "IOHIDDevice");

    // The same name for the same service while it lives, one reference per hand-out.
    EXPECT_NE(std::find(byClass.added.begin(), byClass.added.end(), byIds.added[0]), byClass.added.end());
    // byIds holds one reference from its own hand-out and byClass holds one from its second
    // hand-out of the same name; neither Watch retained anything more.
    EXPECT_EQ(ioRetainCount(byIds.added[0]), 2u);
}

TEST_F(NotificationTest, AServiceNameLivesWhileTheCallerHoldsAReferenceUnderIt)
{
    plug(0xF1A7, 0x1540);
    io_service_t first = 0;
    {
        Watch a(matchingFor("IOUSBDevice"));
        Watch b(matchingFor("IOUSBDevice"));
        ASSERT_EQ(a.added.size(), 1u);
        ASSERT_EQ(b.added.size(), 1u);
        first = a.added[0];
        EXPECT_EQ(b.added[0], first);   // handed out again while held: the same name
        // One reference comes from a's hand-out and one from b's; both are given back when the two
        // Watches leave this scope.
        EXPECT_EQ(ioRetainCount(first), 2u);
    }
    // Both references given back: the name is dead although the device stays.
    EXPECT_EQ(ioRetainCount(first), 0u);
    // A name that nobody holds any longer reads as having no class at all.
    EXPECT_EQ(serviceClass(first), "");

    Watch c(matchingFor("IOUSBDevice"));
    ASSERT_EQ(c.added.size(), 1u);
    // The old name was retired with its last reference, so comparing names across that gap cannot
    // show whether it is the same device.
    EXPECT_NE(c.added[0], first);   // the same service, under a new name
    EXPECT_EQ(serviceClass(c.added[0]), "IOUSBDevice");
    EXPECT_EQ(ioRetainCount(c.added[0]), 1u);
}

TEST_F(NotificationTest, EachRegistrationConsumesOneDictionaryReference)
{
    // The creation's reference and one retain: the two registrations take both.
    CFMutableDictionaryRef matching = matchingFor("IOUSBDevice", 0xF1A7, 0x1540);
    {
        // Watch retains matching once before its two registrations, so the creation's reference
        // and that retain cover exactly one consumption each.
        Watch watch(matching);
        // Both references now belong to the two iterators and the test holds none, so matching
        // must not be released here.
        EXPECT_EQ(CFGetRetainCount(matching), 2);
        // Releasing the first-match iterator gives back its dictionary reference; zeroing the
        // field keeps disarm() from releasing that iterator a second time.
        IOObjectRelease(watch.addedIterator);
        watch.addedIterator = 0;
        EXPECT_EQ(CFGetRetainCount(matching), 1);
    }
    // The terminate iterator was the last holder: the dictionary went with it
    // (an extra release would have aborted; a missing one shows in TearDown).
}

TEST_F(NotificationTest, AFailedRegistrationStillConsumesItsReference)
{
    // Lets one call through and fails the next one, which is why the first registration below
    // succeeds and the second fails.
    injectFault("IOServiceAddMatchingNotification", kIOReturnNoResources, 1);
    mach_port_t main = 0;
    ASSERT_EQ(IOMainPort(kIOMainPortDefault, &main), KERN_SUCCESS);
    IONotificationPortRef port = IONotificationPortCreate(main);
    CFMutableDictionaryRef matching = matchingFor("IOUSBDevice");
    // Two references are taken, one for each registration, the same way Watch takes them.
    CFRetain(matching);
    io_iterator_t first = 0;
    io_iterator_t second = 0;
    EXPECT_EQ(IOServiceAddMatchingNotification(port, kIOFirstMatchNotification, matching, &drainInto, nullptr, &first),
              kIOReturnSuccess);
    EXPECT_EQ(IOServiceAddMatchingNotification(port, kIOTerminatedNotification, matching, &drainInto, nullptr, &second),
              kIOReturnNoResources);
    // A failed registration leaves the iterator at zero, so there is nothing to release for it.
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(CFGetRetainCount(matching), 1);   // only the first iterator's
    // This drops the dictionary's last reference, so a CFRelease on matching after it would be one
    // release too many.
    IOObjectRelease(first);
    IONotificationPortDestroy(port);
    mach_port_deallocate(mach_task_self(), main);
}

TEST_F(NotificationTest, NotificationsArriveOnlyWhenTheRunLoopRuns)
{
    // No device with these ids is plugged yet, so the constructor's drain finds nothing and leaves
    // the iterator armed.
    Watch watch(matchingFor("IOUSBDevice", 0xF1A7, 0x1542));
    ASSERT_TRUE(watch.added.empty());

    auto device = plug(0xF1A7, 0x1542);
    plug(0xF1A7, 0x1540);   // does not match
    EXPECT_TRUE(watch.added.empty()) << "delivered without running the run loop";

    // Another mode does not run the default mode's sources.
    CFRunLoopRunInMode(CFSTR("SomeOtherMode"), 0, true);
    EXPECT_TRUE(watch.added.empty());

    // With zero seconds and returnAfterSourceHandled true, one pass handles the notification
    // source, which calls drainInto on added.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true), kCFRunLoopRunHandledSource);
    ASSERT_EQ(watch.added.size(), 1u);
    const io_service_t service = watch.added[0];
    EXPECT_TRUE(serviceAttached(service));

    usbsim::Bus::instance().unplug(device);
    EXPECT_FALSE(serviceAttached(service));
    // The registry let go, and the hand-out waiting in the terminate iterator
    // is not ours yet: only our reference counts.
    EXPECT_EQ(ioRetainCount(service), 1u);
    EXPECT_TRUE(watch.removed.empty());
    // With returnAfterSourceHandled false, this single zero-second pass handles every pending
    // source, not only the first.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    ASSERT_EQ(watch.removed.size(), 1u);
    EXPECT_EQ(watch.removed[0], service);
    EXPECT_EQ(ioRetainCount(service), 2u);   // one per hand-out
    // drainInto emptied the terminate iterator inside the callback, so nothing is left in it and
    // it stays armed for later departures.
    EXPECT_EQ(IOIteratorNext(watch.removedIterator), 0u);
}

TEST_F(NotificationTest, AnIteratorNotEmptiedIsNotArmed)
{
    mach_port_t main = 0;
    ASSERT_EQ(IOMainPort(kIOMainPortDefault, &main), KERN_SUCCESS);
    IONotificationPortRef port = IONotificationPortCreate(main);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(port), kCFRunLoopDefaultMode);
    int calls = 0;
    io_iterator_t it = 0;
    // The dictionary from IOServiceMatching is passed straight in because the registration
    // consumes its one reference; the callback only counts and never drains.
    ASSERT_EQ(IOServiceAddMatchingNotification(port, kIOFirstMatchNotification, IOServiceMatching("IOUSBDevice"),
                                               [](void* c, io_iterator_t) { ++*static_cast<int*>(c); }, &calls, &it),
              kIOReturnSuccess);
    plug(0xF1A7, 0x1540);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    // The iterator was never drained after registration, so this plug is not delivered even though
    // the run loop ran.
    EXPECT_EQ(calls, 0);

    std::vector<io_service_t> services;
    drainInto(&services, it);   // now armed
    // The device plugged before the drain was waiting in the iterator all along.
    EXPECT_EQ(services.size(), 1u);
    plug(0xF1A7, 0x1541);
    plug(0xF1A7, 0x1542);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_EQ(calls, 1);   // not emptied by the callback, so not called again
    drainInto(&services, it);
    // The two later devices were still waiting in the iterator, so 1 + 2 = 3 names.
    EXPECT_EQ(services.size(), 3u);

    releaseAll(services);
    IOObjectRelease(it);
    IONotificationPortDestroy(port);   // also takes the source out of the run loop
    mach_port_deallocate(mach_task_self(), main);
}

TEST_F(NotificationTest, ADisarmedScanHearsNothingMoreAndLeavesNothingBehind)
{
    auto device = plug(0xF1A7, 0x1540);
    {
        Watch watch(matchingFor("IOUSBDevice", 0xF1A7, 0x1540));
        EXPECT_EQ(watch.added.size(), 1u);
        // disarm() removes the source, destroys the port, and releases both iterators and every
        // handed-out name, which also empties added and removed.
        watch.disarm();
        usbsim::Bus::instance().unplug(device);
        plug(0xF1A7, 0x1540);
        // No source is left in the default mode, so the run returns Finished at once and the
        // unplug and re-plug are never delivered.
        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunFinished);
        EXPECT_TRUE(watch.added.empty());
    }
    // The destructor calls disarm() again, which returns early on the null port, so no iterator or
    // port is released twice.
    EXPECT_EQ(liveObjects(ObjectKind::Iterator), m_before[ObjectKind::Iterator]);
    EXPECT_EQ(liveObjects(ObjectKind::NotificationPort), m_before[ObjectKind::NotificationPort]);
}

TEST_F(NotificationTest, PortsAreCountedUntilGivenBack)
{
    mach_port_t a = 0;
    mach_port_t b = 0;
    ASSERT_EQ(IOMainPort(kIOMainPortDefault, &a), KERN_SUCCESS);
    ASSERT_EQ(IOMainPort(kIOMainPortDefault, &b), KERN_SUCCESS);
    // Each successful IOMainPort call hands out its own counted port reference, even for the same
    // default main port.
    EXPECT_EQ(liveObjects(ObjectKind::Port), m_before[ObjectKind::Port] + 2);
    EXPECT_EQ(mach_port_deallocate(mach_task_self(), a), KERN_SUCCESS);
    EXPECT_EQ(mach_port_deallocate(mach_task_self(), b), KERN_SUCCESS);
    EXPECT_EQ(liveObjects(ObjectKind::Port), m_before[ObjectKind::Port]);

    // Fails the very next IOMainPort call, with no calls let through first.
    injectFault("IOMainPort", kIOReturnNotPrivileged, 0, 1);
    mach_port_t c = 0;
    EXPECT_EQ(IOMainPort(kIOMainPortDefault, &c), kIOReturnNotPrivileged);
    // A failed call leaves c at zero, so no deallocate is owed for it.
    EXPECT_EQ(c, 0u);
}

TEST(NotificationDeathTest, OverReleasesAbortNamingTheKind)
{
    // The threadsafe style re-runs the test binary for each child, so each death statement starts
    // from a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            mach_port_t main = 0;
            IOMainPort(kIOMainPortDefault, &main);
            IONotificationPortRef port = IONotificationPortCreate(main);
            io_iterator_t it = 0;
            IOServiceAddMatchingNotification(port, kIOTerminatedNotification, IOServiceMatching("IOUSBDevice"),
                                             nullptr, nullptr, &it);
            IOObjectRelease(it);
            IOObjectRelease(it);
        },
        "io_iterator_t .*already released");
    // Deallocating the same port name twice is counted as an over-release in the same way as the
    // iterator above.
    EXPECT_DEATH(
        {
            mach_port_t main = 0;
            IOMainPort(kIOMainPortDefault, &main);
            mach_port_deallocate(mach_task_self(), main);
            mach_port_deallocate(mach_task_self(), main);
        },
        "mach port .*already released");
}

TEST(NotificationDeathTest, AnyCallOnADeadServiceNameAbortsNamingTheKind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The device stays attached throughout: only the name is dead.
    const auto deadName = [] {
        // This is a plain TEST with no fixture. deadName() is evaluated inside the death
        // statement, so the plug and the release happen only in the child.
        usbsim::Bus::instance().plug(std::make_shared<TestDevice>(0xF1A7, 0x1540));
        Watch watch(matchingFor("IOUSBDevice"));
        // The name is returned after watch's destructor released the only reference, so it is dead
        // while the device stays plugged.
        return watch.added.empty() ? io_service_t{0} : watch.added[0];
    };
    const std::pair<const char*, std::function<void(io_service_t)>> calls[] = {
        {"IOObjectRelease", [](io_service_t s) { IOObjectRelease(s); }},
        {"IOObjectRetain", [](io_service_t s) { IOObjectRetain(s); }},
        {"IOCreatePlugInInterfaceForService",
         [](io_service_t s) {
             IOCFPlugInInterface** plugIn = nullptr;
             SInt32 score = 0;
             IOCreatePlugInInterfaceForService(s, kIOUSBDeviceUserClientTypeID, kIOCFPlugInInterfaceID, &plugIn,
                                               &score);
         }},
        {"IORegistryEntryCreateCFProperties",
         [](io_service_t s) {
             CFMutableDictionaryRef properties = nullptr;
             IORegistryEntryCreateCFProperties(s, &properties, kCFAllocatorDefault, 0);
         }},
        {"IOServiceOpen",
         [](io_service_t s) {
             io_connect_t connection = 0;
             IOServiceOpen(s, mach_task_self(), 0, &connection);
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Each call runs in its own child with a freshly dead name. The message must carry both
        // the API name and the service name in hex.
        EXPECT_DEATH(call(deadName()), std::string(name) + " on io_service_t 0x[0-9a-f]+, which was already released");
    }
}

} // namespace
} // namespace qxtest
