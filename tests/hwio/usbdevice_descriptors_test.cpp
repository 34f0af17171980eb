// Reading a device's identity: the device descriptor, its string indexes and
// the string descriptors, on interfaces that no device owns.
#include "usbdevice_leak_check.h"
#include "usbdevice_raw_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using QX::HWIO::USBDevice;
using QX::HWIO::USBDeviceInfo;
using namespace hwiotest;
namespace qt = qxplatform::testing;

namespace {

class DeviceIdentity : public LeakCheckedTest {
protected:
    // An interface of its own on the plugged device, released after the test.
    IOUSBDeviceStruct942** interfaceOf(const PluggedDevice& plugged)
    {
        // The interface is kept here so the destructor can release it. Each test in this file
        // calls interfaceOf at most once.
        m_interface = USBDevice::OSImpl::getUSBDeviceInterfaceFor(plugged.service);
        return m_interface;
    }
    // This runs before the base class's destructor, so the released interface no longer counts
    // when the leak check compares.
    ~DeviceIdentity() override
    {
        if (m_interface != nullptr)
            (*m_interface)->Release(m_interface);
    }

    qt::ScopedFaults faults;

private:
    IOUSBDeviceStruct942** m_interface = nullptr;
};

// Non-empty earlier values show which fields a read overwrites and which it leaves alone.
USBDeviceInfo earlierInfo()
{
    USBDeviceInfo info;
    info.manufacturer = "old maker";
    info.product = "old product";
    info.serialNumber = "old serial";
    return info;
}

TEST_F(DeviceIdentity, ReadsNumbersAndStringsWithTheStandardRequests)
{
    PluggedDevice plugged(deviceDescriptor(1, 2, 3), {{1, stringDescriptor(u"Quorvex")},
                                                      {2, stringDescriptor(u"Meridan R7 G2")},
                                                      {3, stringDescriptor(u"R7G2-000123")}});
    plugged.device->release = 0x0031;
    auto* interface = interfaceOf(plugged);
    ASSERT_NE(interface, nullptr);
    // Resetting here makes the DeviceRequestTO count below cover only getDeviceInfo, not the step
    // that got the interface.
    qt::resetCallCounts();

    USBDeviceInfo info;
    // true asks for the strings as well as the numbers.
    ASSERT_TRUE(USBDevice::OSImpl::getDeviceInfo(interface, info, true));
    EXPECT_EQ(info.vendorID, 0xF1A7);
    EXPECT_EQ(info.productID, 0x1540);
    EXPECT_EQ(info.versionNumber, 0x0031);
    EXPECT_EQ(info.manufacturer, "Quorvex");
    EXPECT_EQ(info.product, "Meridan R7 G2");
    EXPECT_EQ(info.serialNumber, "R7G2-000123");

    // Device descriptor, then the three strings in order; no language list
    // and no time-out.
    EXPECT_EQ(qt::callCount("DeviceRequestTO"), 0u);
    // There are exactly four requests. The first is the device descriptor, with wValue 0x0100 and
    // wLength 256. The others are string indexes 1, 2 and 3, each with wValue 0x0300 plus the
    // index (0x0302 for index 2), wIndex 0x0409 and wLength 512.
    const auto seen = plugged.device->seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].setup.bmRequestType, 0x80);
    EXPECT_EQ(seen[0].setup.bRequest, 0x06);
    EXPECT_EQ(seen[0].setup.wValue, 0x0100);
    EXPECT_EQ(seen[0].setup.wIndex, 0);
    EXPECT_EQ(seen[0].setup.wLength, 256);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(seen[i].setup.bmRequestType, 0x80);
        EXPECT_EQ(seen[i].setup.bRequest, 0x06);
        EXPECT_EQ(seen[i].setup.wValue, 0x0300 | i);
        EXPECT_EQ(seen[i].setup.wIndex, 0x0409);
        EXPECT_EQ(seen[i].setup.wLength, 512);
        EXPECT_EQ(seen[i].timeoutMs, 0u);
    }
}

TEST_F(DeviceIdentity, WithoutStringsOnlyTheNumbersAreRead)
{
    PluggedDevice plugged(deviceDescriptor(1, 2, 3));
    auto* interface = interfaceOf(plugged);
    USBDeviceInfo info = earlierInfo();
    // With false, no request reaches the device at all, yet productID is still set, so the numbers
    // do not come from a descriptor request. The strings keep their earlier values.
    ASSERT_TRUE(USBDevice::OSImpl::getDeviceInfo(interface, info, false));
    EXPECT_EQ(info.productID, 0x1540);
    EXPECT_EQ(info.serialNumber, "old serial");
    EXPECT_TRUE(plugged.device->seen().empty());
}

TEST_F(DeviceIdentity, NullInterfaceReadsNothing)
{
    USBDeviceInfo info = earlierInfo();
    info.vendorID = 9;
    // A null interface fails at once, and both functions leave their output untouched.
    EXPECT_FALSE(USBDevice::OSImpl::getDeviceInfo(nullptr, info, true));
    EXPECT_EQ(info.vendorID, 9);
    std::u16string text = u"kept";
    EXPECT_FALSE(USBDevice::OSImpl::getDescriptorString(nullptr, 1, text));
    EXPECT_EQ(text, u"kept");
}

TEST_F(DeviceIdentity, StringIndexesOfZeroGiveEmptyStrings)
{
    PluggedDevice plugged(deviceDescriptor(0, 0, 0));
    USBDeviceInfo info = earlierInfo();
    // All three indexes are 0, so only the device descriptor is requested, and every string is set
    // to empty rather than kept.
    ASSERT_TRUE(USBDevice::OSImpl::getDeviceInfo(interfaceOf(plugged), info, true));
    EXPECT_EQ(info.manufacturer, "");
    EXPECT_EQ(info.product, "");
    EXPECT_EQ(info.serialNumber, "");
    EXPECT_EQ(plugged.device->seen().size(), 1u);
}

TEST_F(DeviceIdentity, UnreadableStringsBecomeEmptyAndTheReadStillSucceeds)
{
    std::vector<std::uint8_t> wrongType = stringDescriptor(u"abc");
    // Type byte 2 instead of 3 makes index 1 unreadable, and index 2 has no reply at all.
    wrongType[1] = 2;
    PluggedDevice plugged(deviceDescriptor(1, 2, 3), {{1, wrongType}, {3, stringDescriptor(u"S1")}});
    // index 2 is not answered (the device stalls)
    USBDeviceInfo info = earlierInfo();
    // Each unreadable string becomes empty without failing the whole read, and index 3 is still
    // read.
    ASSERT_TRUE(USBDevice::OSImpl::getDeviceInfo(interfaceOf(plugged), info, true));
    EXPECT_EQ(info.manufacturer, "");
    EXPECT_EQ(info.product, "");
    EXPECT_EQ(info.serialNumber, "S1");
}

TEST_F(DeviceIdentity, FailedDeviceDescriptorIsReportedAndKeepsTheStrings)
{
    PluggedDevice plugged(deviceDescriptor(1, 2, 3));
    plugged.device->deviceDescriptorStatus = usbsim::ioreturn::pipeStalled;
    USBDeviceInfo info = earlierInfo();

    testing::internal::CaptureStdout();
    // The failure message gives the status in hex and the text statusAsString has for it. The
    // numbers are set anyway, but the strings are not read, so the old serial number is kept.
    EXPECT_FALSE(USBDevice::OSImpl::getDeviceInfo(interfaceOf(plugged), info, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "getDeviceDescriptor() failed with status 0xe000404f (Pipe has stalled)\n");
    EXPECT_EQ(info.vendorID, 0xF1A7);
    EXPECT_EQ(info.productID, 0x1540);
    EXPECT_EQ(info.serialNumber, "old serial");
}

TEST_F(DeviceIdentity, ShortDeviceDescriptorFailsSilently)
{
    // bLength 17; and a reply that claims 18 bytes but brings only 8 of
    // them, whose string indexes were never sent.
    std::vector<std::uint8_t> seventeen = deviceDescriptor(1, 2, 3);
    seventeen[0] = 17;
    std::vector<std::uint8_t> cut = deviceDescriptor(1, 2, 3);
    cut.resize(8);
    // Three replies are rejected: one with bLength 17, one cut to 8 bytes and an empty one. Each
    // fails without output and keeps the earlier manufacturer, so no string is read.
    for (const auto& reply : {seventeen, cut, std::vector<std::uint8_t>{}}) {
        PluggedDevice plugged(reply, {{1, stringDescriptor(u"M")}});
        // The interface is got and released by hand because each round plugs its own device.
        auto* interface = USBDevice::OSImpl::getUSBDeviceInterfaceFor(plugged.service);
        ASSERT_NE(interface, nullptr);
        USBDeviceInfo info = earlierInfo();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(USBDevice::OSImpl::getDeviceInfo(interface, info, true));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(info.productID, 0x1540);
        EXPECT_EQ(info.manufacturer, "old maker");
        (*interface)->Release(interface);
    }
}

struct StringCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    bool ok;
    std::u16string text;
};

TEST_F(DeviceIdentity, StringDescriptorLengths)
{
    // Traced through these cases, the text is (min(bLength, bytes received) - 2) / 2 units, so
    // bLength 7 gives "ab" and the odd last byte is dropped. A bLength under 2, a type other than
    // 3, or a reply under two bytes fails and keeps the caller's text. Units are copied as they
    // are. 126 units give bLength 2 + 2 * 126 = 254, the longest even length a byte can hold.
    const StringCase cases[] = {
        {"bLength 2", {2, 3, 'x', 0}, true, u""},
        {"bLength 3", {3, 3, 'x', 0}, true, u""},
        {"odd bLength drops the last byte", {7, 3, 'a', 0, 'b', 0, 'c'}, true, u"ab"},
        {"bLength 1", {1, 3}, false, u"kept"},
        {"bLength 0", {0, 3, 'a', 0}, false, u"kept"},
        {"not a string descriptor", {4, 2, 'a', 0}, false, u"kept"},
        {"empty reply", {}, false, u"kept"},
        {"one byte", {4}, false, u"kept"},
        // Fewer bytes than bLength claims: only what arrived is text.
        {"short reply", {20, 3, 'a', 0, 'b', 0}, true, u"ab"},
        {"short reply, odd", {20, 3, 'a', 0, 'b'}, true, u"a"},
        {"header only", {20, 3}, true, u""},
        {"non-ASCII units", {6, 3, 0xE9, 0x00, 0x3D, 0xD8}, true, u"\u00E9\xD83D"},
        {"longest", stringDescriptor(std::u16string(126, u'z')), true, std::u16string(126, u'z')},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a freshly plugged device with its reply at index 5.
        PluggedDevice plugged(deviceDescriptor(0, 0, 0), {{5, c.reply}});
        auto* interface = USBDevice::OSImpl::getUSBDeviceInterfaceFor(plugged.service);
        ASSERT_NE(interface, nullptr);
        std::u16string text = u"kept";
        EXPECT_EQ(USBDevice::OSImpl::getDescriptorString(interface, 5, text), c.ok);
        EXPECT_EQ(text, c.text);
        (*interface)->Release(interface);
    }
}

TEST_F(DeviceIdentity, ShortStringReplyNeverShowsStaleBytes)
{
    // The first read fills the caller's buffers with a long text; a later
    // short reply for another index must not bring any of it back.
    PluggedDevice plugged(deviceDescriptor(1, 0, 2), {{1, stringDescriptor(u"ABCDEFGHIJKLMNOP")},
                                                      {2, {34, 3, 'x', 0}}});
    // Index 2's bLength of 34 would cover 16 units, as many as index 1's text, but only 4 bytes
    // arrive, so the serial number must be just "x".
    USBDeviceInfo info;
    ASSERT_TRUE(USBDevice::OSImpl::getDeviceInfo(interfaceOf(plugged), info, true));
    EXPECT_EQ(info.manufacturer, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(info.serialNumber, "x");
}

} // namespace
