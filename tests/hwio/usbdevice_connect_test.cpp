// Connecting the platform part to a found service: references taken and
// given back, failures, and a second connect on a device still connected.
#include "usbdevice_leak_check.h"
#include "usbdevice_raw_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using QX::HWIO::USBDevice;
using namespace hwiotest;
namespace qt = qxplatform::testing;

namespace {

class Connect : public LeakCheckedTest {
protected:
    // As a member it is destroyed before the base destructor compares the object counts.
    qt::ScopedFaults faults;
};

TEST_F(Connect, HoldsOneServiceReferenceAndOneInterfaceUntilDisconnect)
{
    PluggedDevice plugged(deviceDescriptor(1, 2, 3), {{1, stringDescriptor(u"Quorvex")},
                                                      {2, stringDescriptor(u"Meridan R7 G2")},
                                                      {3, stringDescriptor(u"R7G2-000123")}});
    // The baselines are taken after plugging, because the service already carries the reference
    // that usbServiceOf handed to plugged. The test checks only what connect adds.
    const std::uint32_t serviceRefs = qt::ioRetainCount(plugged.service);
    const std::size_t interfaces = qt::liveObjects(qt::ObjectKind::DeviceInterface);
    {
        TestUSBDevice device;
        ASSERT_TRUE(device.connect(plugged.service));
        EXPECT_EQ(qt::ioRetainCount(plugged.service), serviceRefs + 1);
        EXPECT_EQ(qt::liveObjects(qt::ObjectKind::DeviceInterface), interfaces + 1);
        // No plug-in interface stays alive once the device interface has been obtained.
        EXPECT_EQ(qt::liveObjects(qt::ObjectKind::PlugInInterface), 0u);
        EXPECT_EQ(device.info.manufacturer, "Quorvex");
        EXPECT_EQ(device.info.product, "Meridan R7 G2");
        EXPECT_EQ(device.info.serialNumber, "R7G2-000123");

        device.disconnect();
        EXPECT_EQ(qt::ioRetainCount(plugged.service), serviceRefs);
        EXPECT_EQ(qt::liveObjects(qt::ObjectKind::DeviceInterface), interfaces);

        // The same object connects again after a disconnect. This time it stays connected, so its
        // destructor has to give the references back.
        ASSERT_TRUE(device.connect(plugged.service));
        // The destructor gives back what a device still holds.
    }
    EXPECT_EQ(qt::ioRetainCount(plugged.service), serviceRefs);
    EXPECT_EQ(qt::liveObjects(qt::ObjectKind::DeviceInterface), interfaces);
}

TEST_F(Connect, ServiceReferenceOutlivesTheScanThatReportedIt)
{
    PluggedDevice plugged(deviceDescriptor(0, 0, 0));
    TestUSBDevice device;
    ASSERT_TRUE(device.connect(plugged.service));
    // plugged.service is then zeroed so that the PluggedDevice destructor, which releases only a
    // non-zero service, does not release it a second time.
    IOObjectRelease(plugged.service);   // the scan lets go of its reference
    const io_service_t service = plugged.service;
    plugged.service = 0;
    // The device's own reference keeps the service alive after the scan's reference is gone.
    EXPECT_GE(qt::ioRetainCount(service), 1u);
    device.disconnect();
}

TEST_F(Connect, SecondConnectReleasesTheEarlierServiceAndInterfaceOnce)
{
    PluggedDevice first(deviceDescriptor(0, 0, 0));
    // Built empty and plugged by hand so that the second device can get product 0x1542, which
    // tells the two connections apart in info.productID.
    PluggedDevice second;
    second.device->deviceDescriptor = deviceDescriptor(0, 0, 0);
    second.device->product = 0x1542;
    second.plug();
    const std::uint32_t firstRefs = qt::ioRetainCount(first.service);
    const std::uint32_t secondRefs = qt::ioRetainCount(second.service);
    const std::size_t interfaces = qt::liveObjects(qt::ObjectKind::DeviceInterface);

    TestUSBDevice device;
    ASSERT_TRUE(device.connect(first.service));
    ASSERT_TRUE(device.connect(second.service));   // no disconnect in between
    // After the second connect, the first service is back at its baseline and only one extra
    // device interface is alive. So the earlier interface and reference were each given back
    // exactly once.
    EXPECT_EQ(qt::ioRetainCount(first.service), firstRefs);
    EXPECT_EQ(qt::ioRetainCount(second.service), secondRefs + 1);
    EXPECT_EQ(qt::liveObjects(qt::ObjectKind::DeviceInterface), interfaces + 1);
    EXPECT_EQ(device.osHandle, second.service);
    EXPECT_EQ(device.info.productID, 0x1542);
    EXPECT_EQ(device.postConnectCalls, 2);

    // Requests reach the device connected last.
    second.device->clearSeen();
    first.device->clearSeen();
    USBDevice::Request request;
    request.bmRequestType = 0x21;
    EXPECT_EQ(device.controlTransfer(request, 5000), 0u);
    EXPECT_EQ(second.device->seen().size(), 1u);
    EXPECT_EQ(first.device->seen().size(), 0u);

    // The same service again: still exactly one reference of our own.
    ASSERT_TRUE(device.connect(second.service));
    EXPECT_EQ(qt::ioRetainCount(second.service), secondRefs + 1);
    EXPECT_EQ(qt::liveObjects(qt::ObjectKind::DeviceInterface), interfaces + 1);

    device.disconnect();
    EXPECT_EQ(qt::ioRetainCount(second.service), secondRefs);
    EXPECT_EQ(qt::liveObjects(qt::ObjectKind::DeviceInterface), interfaces);
}

TEST_F(Connect, NoPlugInFailsSilentlyAndChangesNothing)
{
    PluggedDevice plugged(deviceDescriptor(0, 0, 0));
    TestUSBDevice device;
    device.info.serialNumber = "earlier";
    // The injected fault stays in effect for later calls too, so getUSBDeviceInterfaceFor below
    // also returns nullptr.
    qt::injectFault("IOCreatePlugInInterfaceForService", static_cast<std::int32_t>(0xE00002C7));

    testing::internal::CaptureStdout();
    // This failure prints nothing and leaves every field as it was: osHandle stays 0, the earlier
    // serial number is kept, and postConnect is not called.
    EXPECT_FALSE(device.connect(plugged.service));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(device.connected);
    EXPECT_EQ(device.osHandle, 0u);
    EXPECT_EQ(device.info.serialNumber, "earlier");
    EXPECT_EQ(device.postConnectCalls, 0);
    EXPECT_EQ(USBDevice::OSImpl::getUSBDeviceInterfaceFor(plugged.service), nullptr);
}

TEST_F(Connect, FailedInterfaceQueryIsReported)
{
    PluggedDevice plugged(deviceDescriptor(0, 0, 0));
    TestUSBDevice device;
    qt::injectFault("QueryInterface", static_cast<std::int32_t>(0x80000004));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(device.connect(plugged.service));
    // The status is printed in hex without a prefix. The plug-in interface is released on this
    // failure path too.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Couldn't create a USB device interface (80000004)\n");
    EXPECT_EQ(qt::liveObjects(qt::ObjectKind::PlugInInterface), 0u);
}

TEST_F(Connect, FailedConnectOnAConnectedDeviceKeepsTheEarlierConnection)
{
    PluggedDevice first(deviceDescriptor(0, 0, 0));
    PluggedDevice second(deviceDescriptor(0, 0, 0));
    TestUSBDevice device;
    ASSERT_TRUE(device.connect(first.service));
    const std::uint32_t firstRefs = qt::ioRetainCount(first.service);

    qt::injectFault("IOCreatePlugInInterfaceForService", static_cast<std::int32_t>(0xE00002BC));
    // TestUSBDevice::connect sets connected from the result but sets osHandle only on success. So
    // after this failure connected is false while osHandle still names the first service.
    EXPECT_FALSE(device.connect(second.service));
    // Cleared so that the transfer and the disconnect below are not failed by the injected fault.
    qt::clearFaults();
    EXPECT_FALSE(device.connected);
    EXPECT_EQ(device.osHandle, first.service);
    EXPECT_EQ(qt::ioRetainCount(first.service), firstRefs);

    // The platform part still holds the first device: requests go there, and
    // disconnect gives its references back.
    USBDevice::Request request;
    request.bmRequestType = 0x21;
    EXPECT_EQ(device.controlTransfer(request, 0), 0u);
    device.disconnect();
    // firstRefs was read after the first connect, so it includes the device's own reference, and
    // disconnect takes exactly that one away.
    EXPECT_EQ(qt::ioRetainCount(first.service), firstRefs - 1);
}

TEST_F(Connect, DriverVersionIsNotAvailable)
{
    TestUSBDevice device;
    std::string text = "kept";
    unsigned number = 42;
    // The casts select the const overloads. Both report no version and leave their output
    // untouched.
    EXPECT_FALSE(static_cast<const USBDevice::OSImpl*>(device.osImpl)->getDriverVersion(text));
    EXPECT_FALSE(static_cast<const USBDevice::OSImpl*>(device.osImpl)->getDriverVersion(number));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(number, 42u);
}

} // namespace
