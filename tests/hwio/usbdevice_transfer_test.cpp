// Control requests on the default pipe: the lock-protected path through the
// device interface, time-outs and what the caller's request record gets back.
#include "usbdevice_leak_check.h"
#include "usbdevice_raw_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using QX::HWIO::USBDevice;
using namespace hwiotest;
namespace qt = qxplatform::testing;

namespace {

// Leak checking comes from LeakCheckedTest, and the faults member lives as long as one test.
class ControlTransfer : public LeakCheckedTest {
protected:
    qt::ScopedFaults faults;
};

// Builds a class-specific IN request to an interface. By the USB bmRequestType layout, 0xA1 sets
// the device-to-host bit, the class type and the interface recipient, so wIndex 2 names interface
// 2.
USBDevice::Request inRequest(std::uint8_t* data, std::uint16_t length)
{
    USBDevice::Request request;
    request.bmRequestType = 0xA1;
    request.bRequest = 0x03;
    request.wValue = 0;
    request.wIndex = 2;
    request.wLength = length;
    request.pData = data;
    return request;
}

TEST_F(ControlTransfer, NeverConnectedDeviceAnswersNotConnectedAndLeavesTheRequest)
{
    TestUSBDevice device;
    std::uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    USBDevice::Request request = inRequest(data, sizeof data);
    // 77 is a sentinel that both refused calls must leave untouched.
    request.wLenDone = 77;

    EXPECT_EQ(device.controlTransfer(request, 5000), USBDevice::statusNotConnected);
    // The zero time-out path is refused too, and the call counts below show that neither flavour
    // reached the platform.
    EXPECT_EQ(device.controlTransfer(request, 0), 0x0BADBABEu);
    EXPECT_EQ(request.wLenDone, 77u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(qt::callCount("DeviceRequest") + qt::callCount("DeviceRequestTO"), 0u);
}

TEST_F(ControlTransfer, TimeoutChoosesTheRequestFlavour)
{
    PluggedDevice plugged(deviceDescriptor(0, 0, 0));
    TestUSBDevice device;
    ASSERT_TRUE(device.connect(plugged.service));
    // Connecting sends requests of its own, so the log and the counts are cleared here and then
    // hold only the two transfers below.
    plugged.device->clearSeen();
    qt::resetCallCounts();

    USBDevice::Request request;
    request.bmRequestType = 0x21;
    request.bRequest = 0x06;
    request.wIndex = 3;
    // A time-out of 0 takes the plain DeviceRequest call, and any other value takes
    // DeviceRequestTO. The log keeps each time-out, as seen[0] and seen[1] show.
    EXPECT_EQ(device.controlTransfer(request, 0), 0u);
    EXPECT_EQ(qt::callCount("DeviceRequest"), 1u);
    EXPECT_EQ(qt::callCount("DeviceRequestTO"), 0u);

    EXPECT_EQ(device.controlTransfer(request, 5000), 0u);
    EXPECT_EQ(qt::callCount("DeviceRequest"), 1u);
    EXPECT_EQ(qt::callCount("DeviceRequestTO"), 1u);

    const auto seen = plugged.device->seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].timeoutMs, 0u);
    EXPECT_EQ(seen[1].timeoutMs, 5000u);
    EXPECT_EQ(seen[1].setup.bmRequestType, 0x21);
    EXPECT_EQ(seen[1].setup.bRequest, 0x06);
    EXPECT_EQ(seen[1].setup.wIndex, 3);
    device.disconnect();
}

TEST_F(ControlTransfer, WLenDoneIsWrittenOnlyOnSuccess)
{
    PluggedDevice plugged(deviceDescriptor(0, 0, 0));
    // The reply is 4 bytes long for a 6-byte request, so a success must report wLenDone 4 rather
    // than wLength, and data[1] receives the reply's 0x10.
    plugged.device->inReply = {0, 0x10, 0, 0};   // fewer bytes than asked for
    TestUSBDevice device;
    ASSERT_TRUE(device.connect(plugged.service));

    // Both the plain and the time-out flavour have to keep the same wLenDone rule.
    for (unsigned timeout : {0u, 5000u}) {
        std::uint8_t data[6] = {};
        USBDevice::Request request = inRequest(data, sizeof data);
        request.wLenDone = 0;
        EXPECT_EQ(device.controlTransfer(request, timeout), 0u);
        EXPECT_EQ(request.wLenDone, 4u) << "timeout " << timeout;
        EXPECT_EQ(data[1], 0x10);

        // A stall comes back as its raw platform status, and the sentinel 123 shows that a failed
        // call leaves wLenDone alone.
        plugged.device->failWith = usbsim::ioreturn::pipeStalled;
        request.wLenDone = 123;
        EXPECT_EQ(device.controlTransfer(request, timeout), 0xE000404Fu);
        EXPECT_EQ(request.wLenDone, 123u);
        // Cleared so that the next round and the OUT request below succeed.
        plugged.device->failWith = 0;
    }

    // A host-to-device request hands its data stage to the device.
    std::uint8_t block[3] = {0xAA, 0xBB, 0xCC};
    USBDevice::Request out;
    // 0x21 is the host-to-device counterpart of 0xA1, so pData goes out as the data stage and
    // wLenDone counts the bytes sent.
    out.bmRequestType = 0x21;
    out.bRequest = 0x01;
    out.wValue = 7;
    out.wLength = sizeof block;
    out.pData = block;
    EXPECT_EQ(device.controlTransfer(out, 5000), 0u);
    EXPECT_EQ(out.wLenDone, 3u);
    EXPECT_EQ(plugged.device->seen().back().outData, std::vector<std::uint8_t>({0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(plugged.device->seen().back().setup.wValue, 7);
    device.disconnect();
}

TEST_F(ControlTransfer, PlatformFailuresComeBackUnchanged)
{
    PluggedDevice plugged(deviceDescriptor(0, 0, 0));
    TestUSBDevice device;
    ASSERT_TRUE(device.connect(plugged.service));

    // Makes only the first DeviceRequestTO call fail, with this status; the second call goes
    // through.
    qt::injectFault("DeviceRequestTO", static_cast<std::int32_t>(0xE0004051), 0, 1);
    USBDevice::Request request;
    request.bmRequestType = 0x21;
    EXPECT_EQ(device.controlTransfer(request, 5000), 0xE0004051u);
    EXPECT_EQ(device.controlTransfer(request, 5000), 0u);

    // Gone from the bus: the interface still exists and answers "no such device".
    usbsim::Bus::instance().unplug(plugged.device);
    // The interface stays open after the unplug, so the platform's no-such-device status comes
    // back rather than the not-connected one.
    EXPECT_EQ(device.controlTransfer(request, 0), 0xE00002C0u);
    EXPECT_STREQ(USBDevice::statusAsString(0xE00002C0u), "no such device");
    device.disconnect();
}

TEST_F(ControlTransfer, DisconnectKeepsTheIdentityAndDropsTheInterface)
{
    // Only string indices 1 and 2 are served. The descriptor's middle index is 0, which means no
    // string in USB, so product reads empty at the end.
    PluggedDevice plugged(deviceDescriptor(1, 0, 2), {{1, stringDescriptor(u"Quorvex")},
                                                      {2, stringDescriptor(u"R7G2-000123")}});
    TestUSBDevice device;
    ASSERT_TRUE(device.connect(plugged.service));
    EXPECT_TRUE(device.connected);
    EXPECT_EQ(device.osHandle, plugged.service);
    EXPECT_EQ(device.postConnectCalls, 1);

    // Disconnecting clears connected and osHandle but keeps the info that was read at connect.
    device.disconnect();
    EXPECT_FALSE(device.connected);
    EXPECT_EQ(device.osHandle, 0u);
    EXPECT_EQ(device.info.vendorID, 0xF1A7);
    EXPECT_EQ(device.info.productID, 0x1540);
    EXPECT_EQ(device.info.versionNumber, 0x0031);
    EXPECT_EQ(device.info.manufacturer, "Quorvex");
    EXPECT_EQ(device.info.serialNumber, "R7G2-000123");

    USBDevice::Request request;
    request.wLenDone = 5;
    // After that a transfer is refused at once, and the sentinel 5 stays.
    EXPECT_EQ(device.controlTransfer(request, 0), USBDevice::statusNotConnected);
    EXPECT_EQ(request.wLenDone, 5u);

    device.disconnect();   // twice is harmless
    EXPECT_EQ(device.info.product, "");
}

} // namespace
