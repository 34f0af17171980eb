// The HID reader: registry properties, their types, and the per-service cache.
#include "factory_fixture.h"

#include "hwio/HIDDevice.h"
#include "hwio/HIDDeviceCache.h"
#include "hwio/USBDeviceInfo.h"

#include "usbsim/hid_device.h"

#include <IOKit/IOKitLib.h>

using namespace hwiotest;

namespace {

class HidReader : public DiscoveryTest {
protected:
    void TearDown() override
    {
        for (io_service_t s : held_)
            IOObjectRelease(s);
        DiscoveryTest::TearDown();
    }

    // The "IOHIDDevice" service of the only device on the bus, under a name
    // the test holds to its end: the scan's own reference, and with it the
    // name, goes when the scan returns.
    io_service_t hidService()
    {
        io_service_t found = 0;
        forEachService("IOHIDDevice", [&](io_service_t s) {
            found = s;
            IOObjectRetain(s);
            held_.push_back(s);
        });
        EXPECT_NE(found, 0u);
        return found;
    }
    static bool cached(io_service_t service)
    {
        std::lock_guard lock(s_csHIDDeviceInfos);
        return s_mapHIDDeviceInfos.count(service) != 0;
    }

private:
    std::vector<io_service_t> held_;
};

USBDeviceInfo callerRecord()
{
    USBDeviceInfo info;
    info.vendorID = 0x1111;
    info.productID = 0x2222;
    info.versionNumber = 0x3333;
    info.manufacturer = "caller maker";
    info.product = "caller product";
    info.serialNumber = "caller serial";
    return info;
}

} // namespace

TEST_F(HidReader, SecondReadAnswersFromCacheEvenAfterPropertiesChanged)
{
    auto device = usbsim::HidDevice::create(hid(0xF1A7, 0x1600, 0x0102, "Quorvex", "Pad", "H-1"));
    usbsim::Bus::instance().plug(device);
    const io_service_t service = hidService();

    USBDeviceInfo first;
    ASSERT_TRUE(HIDDevice::OSImpl::getHIDDeviceInfo(service, first, false));
    EXPECT_EQ(first.vendorID, 0xF1A7);   // above 0x7FFF: read as 16 bits all the same
    EXPECT_EQ(first.productID, 0x1600);
    EXPECT_EQ(first.versionNumber, 0x0102);
    EXPECT_EQ(first.manufacturer, "Quorvex");
    EXPECT_EQ(first.product, "Pad");
    EXPECT_EQ(first.serialNumber, "H-1");
    const unsigned reads = device->propertyReads();

    device->setProperties(usbsim::PropertyMap{{"VendorID", std::int64_t{0x0001}}, {"Product", std::string("New")}});
    USBDeviceInfo second = callerRecord();
    ASSERT_TRUE(HIDDevice::OSImpl::getHIDDeviceInfo(service, second, true));
    EXPECT_EQ(device->propertyReads(), reads);   // no registry access
    EXPECT_EQ(second.vendorID, 0xF1A7);
    EXPECT_EQ(second.product, "Pad");
    EXPECT_EQ(second.serialNumber, "H-1");       // the cached record replaces the caller's wholly
}

TEST_F(HidReader, EachOneShotScanReadsTheRegistryAgainUnderANewName)
{
    // Between one-shot scans nobody holds the service, so its name dies with
    // each scan and the cache, keyed on names, answers within one scan only.
    auto device = usbsim::HidDevice::create(hid(0xF1A7, 0x1600));
    usbsim::Bus::instance().plug(device);
    const USBDeviceFilter filter(eUSBDeviceType::HID, 0xF1A7, 0, "hid-guid-magic", "IOHIDDevice");
    std::vector<Seen> seen;
    for (int scan = 0; scan < 2; ++scan) {
        USBDeviceFactory factory;
        factory.setCallbacks(recorder(seen), {});
        ASSERT_TRUE(factory.initWithDeviceFilter(filter, false));
        factory.deInit();
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].service, seen[1].service);
    EXPECT_EQ(seen[0].attachment, seen[1].attachment);
    EXPECT_EQ(device->propertyReads(), 2u);
}

TEST_F(HidReader, MissingOrMistypedPropertiesKeepTheCallersValuesAndAreCachedSo)
{
    usbsim::HidSettings settings;
    settings.properties = usbsim::PropertyMap{
        {"VendorID", std::string("0xF1A7")},         // a text: ignored
        {"ProductID", std::int64_t{0x1610}},
        {"Manufacturer", std::int64_t{7}},           // a number: ignored
        {"Product", std::string("Caf\xC3\xA9 Pad")},
        // no "VersionNumber", no "SerialNumber"
    };
    usbsim::Bus::instance().plug(usbsim::HidDevice::create(settings));
    const io_service_t service = hidService();

    USBDeviceInfo info = callerRecord();
    ASSERT_TRUE(HIDDevice::OSImpl::getHIDDeviceInfo(service, info, false));
    EXPECT_EQ(info.vendorID, 0x1111);
    EXPECT_EQ(info.productID, 0x1610);
    EXPECT_EQ(info.versionNumber, 0x3333);
    EXPECT_EQ(info.manufacturer, "caller maker");
    EXPECT_EQ(info.product, "Caf\xC3\xA9 Pad");
    EXPECT_EQ(info.serialNumber, "caller serial");

    // The cache keeps the record as it stood, caller's values included.
    USBDeviceInfo again;
    ASSERT_TRUE(HIDDevice::OSImpl::getHIDDeviceInfo(service, again, false));
    EXPECT_EQ(again.vendorID, 0x1111);
    EXPECT_EQ(again.serialNumber, "caller serial");
}

TEST_F(HidReader, UnreadablePropertiesGiveFalseAndNoCacheEntry)
{
    usbsim::HidSettings settings;
    auto device = usbsim::HidDevice::create(settings);
    device->setProperties(std::nullopt);
    usbsim::Bus::instance().plug(device);
    const io_service_t service = hidService();

    USBDeviceInfo info = callerRecord();
    EXPECT_FALSE(HIDDevice::OSImpl::getHIDDeviceInfo(service, info, true));
    EXPECT_EQ(info.vendorID, 0x1111);
    EXPECT_EQ(info.product, "caller product");
    EXPECT_FALSE(cached(service));

    // Readable later: read then, and cached from then on.
    device->setProperties(usbsim::HidDevice::standardProperties(settings));
    EXPECT_TRUE(HIDDevice::OSImpl::getHIDDeviceInfo(service, info, true));
    EXPECT_TRUE(cached(service));
}
