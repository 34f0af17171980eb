// A factory that stays armed (keepWatching): arrivals and departures reach
// it only while its thread runs its run loop.
#include "factory_fixture.h"

#include "hwio/HIDDevice.h"
#include "hwio/HIDDeviceCache.h"
#include "hwio/USBDeviceInfo.h"

#include "hwio/USBDeviceFactory_mac.h"

#include "usbsim/hid_device.h"

#include <IOKit/IOKitLib.h>
#include <mach/mach.h>

using namespace hwiotest;
using qxplatform::testing::ioRetainCount;

namespace {

class FactoryWatch : public DiscoveryTest {};

USBDeviceFilter ownVendorUsb()
{
    return USBDeviceFilter(eUSBDeviceType::USB, 0xF1A7, 0, "usb-guid-magic", "IOUSBDevice");
}

bool hidCached(io_service_t service)
{
    std::lock_guard lock(s_csHIDDeviceInfos);
    return s_mapHIDDeviceInfos.count(service) != 0;
}

} // namespace

TEST_F(FactoryWatch, DeparturesOfMatchedDevicesReachTheGoneCallback)
{
    auto matching = UsbDevice::make(0xF1A7, 0x1540);
    auto foreign = UsbDevice::make(0x05AC, 0x1540);
    const std::uint64_t matchingId = usbsim::Bus::instance().plug(matching);
    usbsim::Bus::instance().plug(foreign);

    std::vector<Seen> added, removed;
    {
        USBDeviceFactory factory;
        factory.setCallbacks(recorder(added), recorder(removed));
        ASSERT_TRUE(factory.initWithDeviceFilter(ownVendorUsb(), true));
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].attachment, matchingId);
        // The factory keeps holding what it saw, matched or not.
        EXPECT_EQ(ioRetainCount(added[0].service), 1u);

        // Nothing arrives until the run loop runs.
        auto late = UsbDevice::make(0xF1A7, 0x1541);
        const std::uint64_t lateId = usbsim::Bus::instance().plug(late);
        EXPECT_EQ(added.size(), 1u);
        runLoopOnce();
        ASSERT_EQ(added.size(), 2u);
        EXPECT_EQ(added[1].attachment, lateId);

        usbsim::Bus::instance().unplug(matching);
        usbsim::Bus::instance().unplug(foreign);   // failed the comparison: not reported
        EXPECT_TRUE(removed.empty());
        runLoopOnce();
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_EQ(removed[0].service, added[0].service);
        EXPECT_EQ(removed[0].filter.vendorID, 0xF1A7);
        EXPECT_EQ(removed[0].filter.ioClassName.view(), "IOUSBDevice");

        factory.deInit();
        // Disarmed: a later departure reaches nobody.
        usbsim::Bus::instance().unplug(late);
        runLoopOnce();
        EXPECT_EQ(removed.size(), 1u);
    }
}

TEST_F(FactoryWatch, EmptyGoneCallbackStillGivesReferencesBackAndPrunesTheHidCache)
{
    auto device = usbsim::HidDevice::create(hid(0xF1A7, 0x1600));
    usbsim::Bus::instance().plug(device);

    std::vector<Seen> added;
    USBDeviceFactory factory;
    factory.setCallbacks(recorder(added), {});
    // Vendor given: the identity is read from the registry, which caches it.
    ASSERT_TRUE(factory.initWithDeviceFilter(
        USBDeviceFilter(eUSBDeviceType::HID, 0xF1A7, 0, "hid-guid-magic", "IOHIDDevice"), true));
    ASSERT_EQ(added.size(), 1u);
    const io_service_t service = added[0].service;
    EXPECT_TRUE(hidCached(service));
    EXPECT_EQ(added[0].filter.type, eUSBDeviceType::HID);

    usbsim::Bus::instance().unplug(device);
    runLoopOnce();
    EXPECT_FALSE(hidCached(service));
    EXPECT_EQ(ioRetainCount(service), 0u);   // the last references went with the drain
    factory.deInit();
}

TEST_F(FactoryWatch, RearmingReplacesTheFilterAndEmptyClassKeepsTheArming)
{
    auto a = UsbDevice::make(0xF1A7, 0x1540);
    auto b = UsbDevice::make(0xF1A7, 0x1550);
    usbsim::Bus::instance().plug(a);
    usbsim::Bus::instance().plug(b);

    std::vector<Seen> added, removed;
    USBDeviceFactory factory;
    factory.setCallbacks(recorder(added), recorder(removed));
    ASSERT_TRUE(factory.initWithDeviceFilter(
        USBDeviceFilter(eUSBDeviceType::USB, 0xF1A7, 0x1540, "g", "IOUSBDevice"), true));
    ASSERT_TRUE(factory.initWithDeviceFilter(
        USBDeviceFilter(eUSBDeviceType::USB, 0xF1A7, 0x1550, "g", "IOUSBDevice"), true));
    EXPECT_FALSE(factory.initWithDeviceFilter(USBDeviceFilter{}, true));
    ASSERT_EQ(added.size(), 2u);

    // Only the second arming's device is watched, and it still is.
    usbsim::Bus::instance().unplug(a);
    usbsim::Bus::instance().unplug(b);
    runLoopOnce();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].service, added[1].service);
    EXPECT_EQ(removed[0].filter.productID, 0x1550);
}

TEST_F(FactoryWatch, FailedArmingLeavesNothingArmed)
{
    usbsim::Bus::instance().plug(UsbDevice::make(0xF1A7, 0x1540));
    const auto before = qxplatform::testing::liveObjects();
    std::vector<Seen> added;
    USBDeviceFactory factory;
    factory.setCallbacks(recorder(added), {});
    // The terminate registration fails after the devices present were reported.
    qxplatform::testing::injectFault("IOServiceAddMatchingNotification", kIOReturnError, 1, 1);
    EXPECT_FALSE(factory.initWithDeviceFilter(ownVendorUsb(), true));
    EXPECT_EQ(added.size(), 1u);
    // No port, source, iterator or service is left behind for the run loop.
    const auto after = qxplatform::testing::liveObjects();
    EXPECT_TRUE(before.sameLeakableAs(after)) << qxplatform::testing::describeDifference(before, after);
}

TEST_F(FactoryWatch, TerminateDrainWithoutContextOnlyPrunesTheHidCacheAndReleases)
{
    // The drain that arms the terminate notification runs without a context.
    // What it yields then (a device that left in between) is not reported; its
    // cache entry goes and its reference is given back all the same.
    auto device = usbsim::HidDevice::create(hid(0xF1A7, 0x1600));
    usbsim::Bus::instance().plug(device);
    io_service_t service = 0;
    forEachService("IOHIDDevice", [&](io_service_t s) {
        service = s;
        IOObjectRetain(s);   // ours, so that the name outlives the scan
    });
    ASSERT_NE(service, 0u);
    USBDeviceInfo info;
    ASSERT_TRUE(QX::HWIO::HIDDevice::OSImpl::getHIDDeviceInfo(service, info, false));
    ASSERT_TRUE(hidCached(service));

    // A terminate iterator of our own that holds the departed service.
    mach_port_t mainPort = MACH_PORT_NULL;
    ASSERT_EQ(IOMainPort(kIOMainPortDefault, &mainPort), KERN_SUCCESS);
    IONotificationPortRef port = IONotificationPortCreate(mainPort);
    ASSERT_NE(port, nullptr);
    io_iterator_t terminated = 0;
    ASSERT_EQ(IOServiceAddMatchingNotification(port, kIOTerminatedNotification, IOServiceMatching("IOHIDDevice"),
                                               +[](void*, io_iterator_t) {}, nullptr, &terminated),
              KERN_SUCCESS);
    while (io_object_t early = IOIteratorNext(terminated))
        IOObjectRelease(early);
    usbsim::Bus::instance().unplug(device);
    EXPECT_EQ(ioRetainCount(service), 1u);   // ours; the iterator's hand-out is not out yet

    // Handed out under our live name, so the drain finds the cache entry.
    USBDeviceFactory::OSImpl::onDeviceRemoved(nullptr, terminated);
    EXPECT_FALSE(hidCached(service));
    EXPECT_EQ(ioRetainCount(service), 1u);   // the drain gave back what it was handed
    IOObjectRelease(service);

    IOObjectRelease(terminated);
    IONotificationPortDestroy(port);
    mach_port_deallocate(mach_task_self(), mainPort);
}
