// The plug-in, the USB device interface, registry properties and user clients.
#include "iokit_fixture.h"

#include <IOKit/IOCFPlugIn.h>
#include <IOKit/usb/IOUSBLib.h>

namespace qxtest {
namespace {

class UsbDeviceTest : public IOKitTest {
protected:
    // The service of the only device plugged, taken as discovery takes it.
    io_service_t onlyService(const char* className = "IOUSBDevice")
    {
        Watch watch(matchingFor(className));
        EXPECT_EQ(watch.added.size(), 1u);
        if (watch.added.empty())
            return 0;
        const io_service_t s = watch.added[0];
        // The name is retained before the Watch leaves scope, because disarm() releases the
        // Watch's own reference; the caller is left with exactly one reference to release.
        IOObjectRetain(s);
        return s;
    }

    // Returns a device interface whose only reference the caller owns, or nullptr. The plug-in is
    // released right after QueryInterface, whatever that returned, so no plug-in outlives the
    // call.
    IOUSBDeviceInterface942** open(io_service_t service)
    {
        IOCFPlugInInterface** plugIn = nullptr;
        SInt32 score = 0;
        if (IOCreatePlugInInterfaceForService(service, kIOUSBDeviceUserClientTypeID, kIOCFPlugInInterfaceID, &plugIn,
                                              &score)
                != kIOReturnSuccess
            || plugIn == nullptr)
            return nullptr;
        IOUSBDeviceInterface942** dev = nullptr;
        const HRESULT hr =
            (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOUSBDeviceInterfaceID942), reinterpret_cast<LPVOID*>(&dev));
        (*plugIn)->Release(plugIn);
        return hr == S_OK ? dev : nullptr;
    }
};

TEST_F(UsbDeviceTest, ThePlugInGoesWithItsReleaseAndTheInterfaceStays)
{
    plug(0xF1A7, 0x1540);
    const io_service_t service = onlyService();
    IOUSBDeviceInterface942** dev = open(service);
    ASSERT_NE(dev, nullptr);
    // open() already released the plug-in, so only the device interface is still counted.
    EXPECT_EQ(liveObjects(ObjectKind::PlugInInterface), m_before[ObjectKind::PlugInInterface]);
    EXPECT_EQ(liveObjects(ObjectKind::DeviceInterface), m_before[ObjectKind::DeviceInterface] + 1);
    EXPECT_EQ(ioRetainCount(service), 1u);   // the interface takes none of its own

    UInt16 vendor = 0, product = 0, release = 0;
    (*dev)->GetDeviceVendor(dev, &vendor);
    (*dev)->GetDeviceProduct(dev, &product);
    (*dev)->GetDeviceReleaseNumber(dev, &release);
    // These values come from TestDevice: the ids passed to plug and its fixed release number
    // 0x0031.
    EXPECT_EQ(vendor, 0xF1A7);
    EXPECT_EQ(product, 0x1540);
    EXPECT_EQ(release, 0x0031);

    IOUSBConfigurationDescriptorPtr config = nullptr;
    // Index 0 is TestDevice's only configuration; its bytes give wTotalLength 18 and one
    // interface.
    ASSERT_EQ((*dev)->GetConfigurationDescriptorPtr(dev, 0, &config), kIOReturnSuccess);
    EXPECT_EQ(config->wTotalLength, 18);
    EXPECT_EQ(config->bNumInterfaces, 1);
    IOUSBConfigurationDescriptorPtr again = nullptr;
    (*dev)->GetConfigurationDescriptorPtr(dev, 0, &again);
    EXPECT_EQ(again, config);   // owned by the interface, stable while held
    // Index 1 is past the single configuration, so no descriptor is returned.
    EXPECT_EQ((*dev)->GetConfigurationDescriptorPtr(dev, 1, &again), kIOUSBConfigNotFound);

    // Release returns the count left, and 0 shows that QueryInterface's reference was the only
    // one.
    EXPECT_EQ((*dev)->Release(dev), 0u);
    IOObjectRelease(service);
}

TEST_F(UsbDeviceTest, OtherServicesAndForeignIdsGiveNoPlugIn)
{
    // The extra class list gives the device an IOHIDDevice service next to its IOUSBDevice one, so
    // each onlyService call finds exactly one match.
    plug(0xF1A7, 0x1540, {"IOHIDDevice"});
    const io_service_t hid = onlyService("IOHIDDevice");
    IOCFPlugInInterface** plugIn = nullptr;
    SInt32 score = 0;
    // The HID service does not offer the USB device user client type.
    EXPECT_NE(IOCreatePlugInInterfaceForService(hid, kIOUSBDeviceUserClientTypeID, kIOCFPlugInInterfaceID, &plugIn,
                                                &score),
              kIOReturnSuccess);
    const io_service_t usb = onlyService();
    // Passing the plug-in ID as the type is not a type the service offers, and plugIn stays null.
    EXPECT_NE(IOCreatePlugInInterfaceForService(usb, kIOCFPlugInInterfaceID, kIOCFPlugInInterfaceID, &plugIn, &score),
              kIOReturnSuccess);
    EXPECT_EQ(plugIn, nullptr);

    // Makes the next QueryInterface fail, so open() takes its nullptr path, but only after it has
    // released the plug-in.
    injectFault("QueryInterface", static_cast<SInt32>(0x80000004), 0, 1);
    EXPECT_EQ(open(usb), nullptr);   // and the plug-in is still released
    EXPECT_EQ(liveObjects(ObjectKind::PlugInInterface), m_before[ObjectKind::PlugInInterface]);
    IOObjectRelease(hid);
    IOObjectRelease(usb);
}

TEST_F(UsbDeviceTest, RequestsReachTheDeviceAndReportBytesOnlyOnSuccess)
{
    auto device = plug(0xF1A7, 0x1540);
    const io_service_t service = onlyService();
    IOUSBDeviceInterface942** dev = open(service);
    ASSERT_NE(dev, nullptr);

    std::uint8_t buffer[256] = {};
    // A standard GET_DESCRIPTOR for the device descriptor, device-to-host, asking for 256 bytes;
    // TestDevice caps its answer at 18.
    IOUSBDevRequest get{0x80, 0x06, 0x0100, 0, 256, buffer, 0};
    ASSERT_EQ((*dev)->DeviceRequest(dev, &get), kIOReturnSuccess);
    EXPECT_EQ(get.wLenDone, 18u);   // fewer than asked for
    EXPECT_EQ(buffer[0], 0xA0);
    // Bytes past the 18 answered keep their zero initial value.
    EXPECT_EQ(buffer[18], 0);
    // DeviceRequest carries no timeout fields, so the device sees 0.
    EXPECT_EQ(device->lastTimeout, 0u);

    std::uint8_t payload[3] = {1, 2, 3};
    // A host-to-device class request to an interface with three payload bytes. Both timeouts are
    // 5000 ms, so the recorded value does not depend on which one is passed on.
    IOUSBDevRequestTO put{0x21, 0x01, 0, 0, 3, payload, 0, 5000, 5000};
    ASSERT_EQ((*dev)->DeviceRequestTO(dev, &put), kIOReturnSuccess);
    EXPECT_EQ(put.wLenDone, 3u);
    EXPECT_EQ(device->lastTimeout, 5000u);
    EXPECT_EQ(device->received, (std::vector<std::uint8_t>{1, 2, 3}));

    // TestDevice always stalls request 0xEE. wLenDone starts at 77 to show that a failed request
    // leaves it untouched.
    IOUSBDevRequest stall{0xA1, 0xEE, 0, 0, 6, buffer, 77};
    EXPECT_EQ((*dev)->DeviceRequest(dev, &stall), kIOUSBPipeStalled);
    EXPECT_EQ(stall.wLenDone, 77u);

    // Lets one call through and fails the next, so the three calls below go success, timeout,
    // success.
    injectFault("DeviceRequestTO", kIOUSBTransactionTimeout, 1, 1);
    IOUSBDevRequestTO timed{0x21, 0x01, 0, 0, 0, nullptr, 5, 100, 100};
    EXPECT_EQ((*dev)->DeviceRequestTO(dev, &timed), kIOReturnSuccess);
    // The passing call set wLenDone to 0 for its empty payload; it is put back to 5 so the failing
    // call can be seen leaving it alone.
    timed.wLenDone = 5;
    EXPECT_EQ((*dev)->DeviceRequestTO(dev, &timed), kIOUSBTransactionTimeout);
    EXPECT_EQ(timed.wLenDone, 5u);
    EXPECT_EQ((*dev)->DeviceRequestTO(dev, &timed), kIOReturnSuccess);

    // Unplugged: the interface stays usable as an object, and says the device is gone.
    const int asked = device->requests;
    usbsim::Bus::instance().unplug(device);
    get.wLenDone = 9;
    // Once the device is unplugged, the interface returns an error code without calling it, as the
    // unchanged requests count shows, and wLenDone stays 9.
    EXPECT_EQ((*dev)->DeviceRequest(dev, &get), static_cast<IOReturn>(0xE00002C0));
    EXPECT_EQ(get.wLenDone, 9u);
    EXPECT_EQ(device->requests, asked);
    IOCFPlugInInterface** plugIn = nullptr;
    SInt32 score = 0;
    // The service name is still held, yet a new plug-in for it fails because its device is gone.
    EXPECT_EQ(IOCreatePlugInInterfaceForService(service, kIOUSBDeviceUserClientTypeID, kIOCFPlugInInterfaceID,
                                                &plugIn, &score),
              kIOReturnNoDevice);

    (*dev)->Release(dev);
    IOObjectRelease(service);
}

TEST_F(UsbDeviceTest, AShortConfigurationAnswerIsPaddedToItsClaimedLength)
{
    auto device = plug(0xF1A7, 0x1540);
    // Byte 2 is wTotalLength, which claims 40 bytes while only the 9-byte header is supplied.
    device->config = {9, 2, 40, 0, 1, 1, 0, 0x80, 50};   // claims 40 bytes, has 9
    const io_service_t service = onlyService();
    IOUSBDeviceInterface942** dev = open(service);
    ASSERT_NE(dev, nullptr);
    IOUSBConfigurationDescriptorPtr config = nullptr;
    ASSERT_EQ((*dev)->GetConfigurationDescriptorPtr(dev, 0, &config), kIOReturnSuccess);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(config);
    // Bytes 9 up to the claimed 40 come back as zeros.
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(bytes[39], 0);   // readable, for ASan's sake
    (*dev)->Release(dev);
    IOObjectRelease(service);
}

TEST_F(UsbDeviceTest, RegistryPropertiesComeAsNumbersAndStrings)
{
    plug(0xF1A7, 0x1540, {"IOHIDDevice"});
    const io_service_t hid = onlyService("IOHIDDevice");
    CFMutableDictionaryRef props = nullptr;
    // TestDevice's integers arrive as CFNumbers and its strings as CFStrings, in a dictionary the
    // caller owns and must CFRelease.
    ASSERT_EQ(IORegistryEntryCreateCFProperties(hid, &props, kCFAllocatorDefault, 0), kIOReturnSuccess);
    ASSERT_NE(props, nullptr);

    const void* value = nullptr;
    ASSERT_TRUE(CFDictionaryGetValueIfPresent(props, CFSTR("VendorID"), &value));
    ASSERT_EQ(CFGetTypeID(value), CFNumberGetTypeID());
    // 0xF1A7 is 61863, so reading it as a signed 16-bit number reports a lossy conversion.
    SInt16 vendor = 0;
    EXPECT_FALSE(CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt16Type, &vendor));   // 0xF1A7 > 32767
    EXPECT_EQ(static_cast<UInt16>(vendor), 0xF1A7);   // the low bits all the same
    ASSERT_TRUE(CFDictionaryGetValueIfPresent(props, CFSTR("Product"), &value));
    EXPECT_EQ(CFGetTypeID(value), CFStringGetTypeID());
    // CFStringGetLength counts UTF-16 units of the converted string, not the UTF-8 bytes of
    // TestDevice's value.
    EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(value)), 15);
    // TestDevice's map has no such key, so the key is absent rather than empty.
    EXPECT_FALSE(CFDictionaryGetValueIfPresent(props, CFSTR("SerialNumber"), &value));
    CFRelease(props);

    const io_service_t usb = onlyService();
    ASSERT_EQ(IORegistryEntryCreateCFProperties(usb, &props, kCFAllocatorDefault, 0), kIOReturnSuccess);
    // The IOUSBDevice service carries idProduct as a number, although TestDevice supplies registry
    // properties only for IOHIDDevice.
    EXPECT_EQ(CFGetTypeID(CFDictionaryGetValue(props, CFSTR("idProduct"))), CFNumberGetTypeID());
    CFRelease(props);

    // Fails the next call only, with nothing let through first.
    injectFault("IORegistryEntryCreateCFProperties", kIOReturnNoMemory, 0, 1);
    EXPECT_EQ(IORegistryEntryCreateCFProperties(hid, &props, kCFAllocatorDefault, 0), kIOReturnNoMemory);
    IOObjectRelease(hid);
    IOObjectRelease(usb);
}

TEST_F(UsbDeviceTest, UserClientCallsReachTheDriverModel)
{
    // The extra class name gives the device one service of that class, which is the only match
    // onlyService finds for it.
    auto device = plug(0xF1A7, 0x2000, {"xx_tavik_driver_QXUSBAudioDevice"});
    const io_service_t service = onlyService("xx_tavik_driver_QXUSBAudioDevice");
    io_connect_t connection = 0;
    ASSERT_EQ(IOServiceOpen(service, mach_task_self(), 0, &connection), kIOReturnSuccess);
    ASSERT_NE(connection, 0u);

    std::uint8_t record[110] = {};
    std::size_t size = sizeof record;
    // Selector 3 is the one call TestDevice answers, filling all 110 bytes with 0x5A.
    EXPECT_EQ(IOConnectCallMethod(connection, 3, nullptr, 0, nullptr, 0, nullptr, nullptr, record, &size),
              kIOReturnSuccess);
    EXPECT_EQ(size, 110u);
    EXPECT_EQ(record[109], 0x5A);
    // Selector 4 falls through to TestDevice's unsupported answer.
    EXPECT_NE(IOConnectCallMethod(connection, 4, nullptr, 0, nullptr, 0, nullptr, nullptr, record, &size),
              kIOReturnSuccess);
    EXPECT_EQ(IOServiceClose(connection), kIOReturnSuccess);
    // Closing gives the connection back, so its count is again what SetUp recorded.
    EXPECT_EQ(liveObjects(ObjectKind::Connection), m_before[ObjectKind::Connection]);

    // The flag is read at open time, so setting it after plugging takes effect on this next
    // IOServiceOpen.
    device->refuseOpen = true;
    connection = 0;
    EXPECT_EQ(IOServiceOpen(service, mach_task_self(), 0, &connection), kIOReturnNotPermitted);
    // A refused open leaves connection at zero, so there is nothing to close.
    EXPECT_EQ(connection, 0u);
    IOObjectRelease(service);
}

TEST(UsbDeviceDeathTest, UsingAReleasedInterfaceAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This plain TEST plugs its own device inside the death statement. table is kept so that a
    // second Release can still be made through the released interface's function table, and that
    // call must abort naming the interface type.
    EXPECT_DEATH(
        {
            auto device = std::make_shared<TestDevice>(0xF1A7, 0x1540);
            usbsim::Bus::instance().plug(device);
            Watch watch(matchingFor("IOUSBDevice"));
            IOCFPlugInInterface** plugIn = nullptr;
            SInt32 score = 0;
            IOCreatePlugInInterfaceForService(watch.added.at(0), kIOUSBDeviceUserClientTypeID,
                                              kIOCFPlugInInterfaceID, &plugIn, &score);
            IOUSBDeviceInterface942** dev = nullptr;
            (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOUSBDeviceInterfaceID942),
                                      reinterpret_cast<LPVOID*>(&dev));
            (*plugIn)->Release(plugIn);
            IOUSBDeviceInterface942* table = *dev;   // as a stale caller would still hold it
            table->Release(dev);
            table->Release(dev);
        },
        "IOUSBDeviceInterface942 .*already released");
}

} // namespace
} // namespace qxtest
