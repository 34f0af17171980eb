// One-shot discovery scans: what is reported, in which order, with which
// filter copy, and that every reference a scan took is given back.
#include "factory_fixture.h"

#include "hwio/USBDeviceDB.h"
#include "hwio/USBDeviceInfo.h"

#include "usbsim/hid_device.h"
#include "usbsim/meridan_r7g2.h"

using namespace hwiotest;
using qxplatform::testing::callCount;
using qxplatform::testing::ioRetainCount;

namespace {

class FactoryScan : public DiscoveryTest {
protected:
    // A one-shot scan as every caller of the updater makes it.
    std::vector<Seen> scan(const USBDeviceFilter& filter, bool* result = nullptr)
    {
        // Callbacks push into this local vector while initWithDeviceFilter runs, so a one-shot
        // scan has reported everything by the time it returns.
        std::vector<Seen> seen;
        USBDeviceFactory factory;
        factory.setCallbacks(recorder(seen), {});
        const bool ok = factory.initWithDeviceFilter(filter, false);
        // Callers pass a pointer only when they check the scan's return value; a null pointer
        // drops it.
        if (result)
            *result = ok;
        // deInit comes before returning so that any reference the scan still holds is given back
        // before TearDown counts live objects.
        factory.deInit();
        return seen;
    }
    // Returns the bus attachment number, the same value serviceAttachment gives for the reported
    // service, which is how tests tell reported devices apart.
    static std::uint64_t plug(std::shared_ptr<usbsim::VirtualDevice> device)
    {
        return usbsim::Bus::instance().plug(std::move(device));
    }
};

// Taking the class name as a char array lets a literal or constexpr array be passed whole; every
// filter built here carries the same GUID text.
template <std::size_t N>
USBDeviceFilter filterOf(eUSBDeviceType type, std::uint16_t vid, std::uint16_t pid, const char (&cls)[N])
{
    return USBDeviceFilter(type, vid, pid, "test-guid", cls);
}

} // namespace

// Same product ID as other tests but a foreign vendor, so the Meridan DFU filter must find
// nothing; an empty scan still returns true.
TEST_F(FactoryScan, NothingPresentReportsNothingAndSucceeds)
{
    plug(UsbDevice::make(0x05AC, 0x1234));   // another device
    bool ok = false;
    EXPECT_TRUE(scan(USBDeviceDB::MeridanPilvarR7G2DFU, &ok).empty());
    EXPECT_TRUE(ok);
}

TEST_F(FactoryScan, MeridanIsFoundByItsDfuFilterAndReadWithStrings)
{
    auto meridan = usbsim::MeridanR7G2::create();
    // Same vendor, different product ID: the report must come from the Meridan alone.
    plug(UsbDevice::make(0xF1A7, 0x1550));
    const std::uint64_t id = plug(meridan);

    USBDeviceFactory factory;
    std::vector<Seen> seen;
    USBDeviceInfo info;
    bool read = false;
    factory.setCallbacks(
        [&](const USBDeviceOSHandle& handle, const USBDeviceFilter& filter) {
            seen.push_back({handle.service, filter, qxplatform::testing::serviceAttachment(handle.service)});
            // The handle is valid in the callback: the scan holds the service.
            EXPECT_EQ(ioRetainCount(handle.service), 1u);
            read = filter.getDeviceInfoForOSHandle(handle, info, true);
        },
        {});
    // Counts are reset just before the scan, so the two CFNumberCreate calls are the scan's own:
    // one for the vendor ID, one for the product ID.
    qxplatform::testing::resetCallCounts();
    EXPECT_TRUE(factory.initWithDeviceFilter(USBDeviceDB::MeridanPilvarR7G2DFU, false));
    // Both IDs go into the matching dictionary; no identity is read in code.
    EXPECT_EQ(callCount("CFNumberCreate"), 2u);
    factory.deInit();

    ASSERT_EQ(seen.size(), 1u);
    // The filter copy handed to the callback keeps the DFU type and product 0x1540, which the info
    // read inside the callback also returns.
    EXPECT_EQ(seen[0].attachment, id);
    EXPECT_EQ(seen[0].filter.type, eUSBDeviceType::DFU);
    EXPECT_EQ(seen[0].filter.productID, 0x1540);
    ASSERT_TRUE(read);
    EXPECT_EQ(info.vendorID, 0xF1A7);
    EXPECT_EQ(info.productID, 0x1540);
    EXPECT_EQ(info.versionNumber, meridan->settings().revision);
    EXPECT_EQ(info.serialNumber, meridan->settings().serialNumber);
    EXPECT_EQ(info.product, meridan->settings().product);
    // The scan gave the service back when it returned, and with it the name.
    EXPECT_EQ(ioRetainCount(seen[0].service), 0u);
}

TEST_F(FactoryScan, TwoDevicesReportedInIteratorOrderBeforeTheScanReturns)
{
    const std::uint64_t first = plug(UsbDevice::make(0xF1A7, 0x1550, 0x0100, "A"));
    // A foreign device with the same product ID sits between the two matches, and only plug order
    // decides the order of reports.
    plug(UsbDevice::make(0x05AC, 0x1550));
    const std::uint64_t second = plug(UsbDevice::make(0xF1A7, 0x1550, 0x0100, "B"));

    const auto seen = scan(filterOf(eUSBDeviceType::USB, 0xF1A7, 0x1550, "IOUSBDevice"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].attachment, first);
    EXPECT_EQ(seen[1].attachment, second);
}

TEST_F(FactoryScan, SecondScanOnTheSameFactoryStartsAfresh)
{
    const std::uint64_t app = plug(UsbDevice::make(0xF1A7, 0x1540));
    const std::uint64_t dfu = plug(UsbDevice::make(0xF1A7, 0x1542));

    USBDeviceFactory factory;
    std::vector<Seen> seen;
    std::vector<std::uint32_t> heldDuringSecond;
    factory.setCallbacks(
        [&](const USBDeviceOSHandle& handle, const USBDeviceFilter& filter) {
            seen.push_back({handle.service, filter, qxplatform::testing::serviceAttachment(handle.service)});
            // This runs during the second scan; a count of 0 for the first scan's service shows
            // the first scan released it before the second began.
            if (seen.size() == 2)   // the first scan's name died when that scan gave it back
                heldDuringSecond.push_back(ioRetainCount(seen[0].service));
        },
        {});
    USBDeviceFilter filter = USBDeviceDB::MeridanPilvarR7G2DFU;
    factory.initWithDeviceFilter(filter, false);
    // 0x1540 + 2 = 0x1542, the ID of the second device plugged, so each scan reports exactly one
    // of the two.
    filter.productID += 2;
    factory.initWithDeviceFilter(filter, false);
    factory.deInit();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].attachment, app);
    EXPECT_EQ(seen[1].attachment, dfu);
    // The second report carries the filter of the second call, not a copy kept from the first.
    EXPECT_EQ(seen[1].filter.productID, 0x1542);
    EXPECT_EQ(heldDuringSecond, std::vector<std::uint32_t>{0});
}

TEST_F(FactoryScan, ClassRules)
{
    constexpr char kCommonDriver[] = "xx_tavik_driver_QXUSBAudioDevice";
    constexpr char kOtherDriver32[] = "xx_tavik_driver_QXUSBMidiDevices";
    constexpr char kProductDriver[] = "xx_tavik_driver_QXHalcyR4StudioAudioDevice";
    // 32 characters plus the terminating zero give 33 bytes, so this class name is exactly 32
    // characters long.
    static_assert(sizeof kOtherDriver32 == 33);

    // Every test bus: a Meridan-vendor HID and USB device, a foreign one,
    // and drivers of both IDs under each driver class.
    const auto hidOwn = plug(usbsim::HidDevice::create(hid(0xF1A7, 0x1600)));
    const auto hidForeign = plug(usbsim::HidDevice::create(hid(0x05AC, 0x1600)));
    const auto usbOwn = plug(UsbDevice::make(0xF1A7, 0x1700));
    const auto drvOwn = plug(DriverDevice::make(kCommonDriver, 0xF1A7, 0x1720));
    const auto drvForeign = plug(DriverDevice::make(kCommonDriver, 0x05AC, 0x1720));
    const auto drv32 = plug(DriverDevice::make(kOtherDriver32, 0x05AC, 0x9999));
    const auto drvProduct = plug(DriverDevice::make(kProductDriver, 0x05AC, 0x9999));

    struct Case {
        const char* what;
        USBDeviceFilter filter;
        eUSBDeviceType reportedType;
        std::vector<std::uint64_t> reported;
        // Seven is the number of devices plugged above: a vendor-only filter opens every service
        // to read its IDs.
        std::size_t plugIns;     // identities read through a USB device interface
        std::size_t numbers;     // IDs put into the matching dictionary
        // Only the HID case sets this; the others read nothing from the registry.
        std::size_t registryReads = 0;
    };
    const Case cases[] = {
        {"USB, vendor only: every USB service opened, the vendor's reported",
         filterOf(eUSBDeviceType::USB, 0xF1A7, 0, "IOUSBDevice"), eUSBDeviceType::USB,
         {hidOwn, usbOwn, drvOwn}, 7, 0},
        {"USB, both IDs: matched by the platform",
         filterOf(eUSBDeviceType::USB, 0xF1A7, 0x1700, "IOUSBDevice"), eUSBDeviceType::USB, {usbOwn}, 0, 2},
        {"USB, no IDs: everything, nothing read",
         filterOf(eUSBDeviceType::DFU, 0, 0, "IOUSBDevice"), eUSBDeviceType::DFU,
         {hidOwn, hidForeign, usbOwn, drvOwn, drvForeign, drv32, drvProduct}, 0, 0},
        {"BD, vendor only: read like USB",
         filterOf(eUSBDeviceType::BD, 0xF1A7, 0, "IOUSBDevice"), eUSBDeviceType::BD, {hidOwn, usbOwn, drvOwn}, 7, 0},
        {"type above BD: every service skipped",
         filterOf(static_cast<eUSBDeviceType>(5), 0xF1A7, 0, "IOUSBDevice"), static_cast<eUSBDeviceType>(5), {}, 0, 0},
        {"HID class: the copy becomes HID, IDs compared from the registry",
         filterOf(eUSBDeviceType::USB, 0xF1A7, 0, "IOHIDDevice"), eUSBDeviceType::HID, {hidOwn}, 0, 0, 2},
        {"common driver class: the copy becomes FX2, IDs compared from the driver",
         filterOf(eUSBDeviceType::USB, 0xF1A7, 0x1720, kCommonDriver), eUSBDeviceType::FX2, {drvOwn}, 0, 0},
        {"another class of 32 characters: IDs ignored",
         filterOf(eUSBDeviceType::DFU, 0xF1A7, 0x1720, kOtherDriver32), eUSBDeviceType::DFU, {drv32}, 0, 0},
        {"a product's own driver class: IDs ignored, type kept",
         filterOf(eUSBDeviceType::FX2, 0xF1A7, 0x1720, kProductDriver), eUSBDeviceType::FX2, {drvProduct}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case so each case's counts cover its own scan only.
        qxplatform::testing::resetCallCounts();
        const auto seen = scan(c.filter);
        std::vector<std::uint64_t> reported;
        for (const Seen& s : seen) {
            reported.push_back(s.attachment);
            // Whatever the class, the reported copy keeps the filter's IDs and class name; only
            // its type may differ from the filter given.
            EXPECT_EQ(s.filter.type, c.reportedType);
            EXPECT_EQ(s.filter.vendorID, c.filter.vendorID);
            EXPECT_EQ(s.filter.productID, c.filter.productID);
            EXPECT_EQ(s.filter.ioClassName.view(), c.filter.ioClassName.view());
        }
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(callCount("IOCreatePlugInInterfaceForService"), c.plugIns);
        EXPECT_EQ(callCount("IORegistryEntryCreateCFProperties"), c.registryReads);
        // With registry reads the CFNumberCreate count also includes the numbers made for the
        // registry's properties, so it is only compared when there are none.
        if (c.registryReads == 0) {   // the registry's numbers are made with CFNumberCreate too
            EXPECT_EQ(callCount("CFNumberCreate"), c.numbers);
        }
    }
}

TEST_F(FactoryScan, IdentityByFilterType)
{
    plug(UsbDevice::make(0xF1A7, 0x1700, 0x0215, "USB-7"));
    plug(usbsim::HidDevice::create(hid(0xF1A7, 0x1600, 0x0102, "Quorvex", "Pad", "H-1")));
    // The script's single entry repeats, so every read reports version 0x0310; the serial DRV-0042
    // comes from the record's text at offset 4.
    plug(DriverDevice::make("xx_tavik_driver_QXUSBAudioDevice", 0xF1A7, 0x1720, {{0, 0x0310}}));

    struct Case {
        USBDeviceFilter filter;
        bool withStrings;
        bool result;
        std::uint16_t pid;
        std::uint16_t version;
        const char* serial;
    };
    // Failing cases expect productID and versionNumber of 0 and the preset serial, so a failed
    // read leaves the info as it was; DFU without strings fills the numbers but keeps the serial.
    const Case cases[] = {
        {filterOf(eUSBDeviceType::USB, 0xF1A7, 0x1700, "IOUSBDevice"), true, true, 0x1700, 0x0215, "USB-7"},
        {filterOf(eUSBDeviceType::DFU, 0xF1A7, 0x1700, "IOUSBDevice"), false, true, 0x1700, 0x0215, "keep"},
        {filterOf(eUSBDeviceType::BD, 0xF1A7, 0x1700, "IOUSBDevice"), true, false, 0, 0, "keep"},
        {filterOf(static_cast<eUSBDeviceType>(9), 0xF1A7, 0x1700, "IOUSBDevice"), true, false, 0, 0, "keep"},
        // The HID reader reads the texts whatever is asked.
        {filterOf(eUSBDeviceType::HID, 0xF1A7, 0x1600, "IOHIDDevice"), false, true, 0x1600, 0x0102, "H-1"},
        {filterOf(eUSBDeviceType::FX2, 0xF1A7, 0x1720, "xx_tavik_driver_QXUSBAudioDevice"), true, true, 0x1720,
         0x0310, "DRV-0042"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.ioClassName.c_str());
        SCOPED_TRACE(static_cast<unsigned>(c.filter.type));
        // The BD and unknown filters are scanned as USB ones to find the service.
        USBDeviceFilter scanFilter = c.filter;
        // The service is found with a USB filter when the type number is 4 or more, while the
        // reader below still gets c.filter with its own type.
        if (static_cast<unsigned>(scanFilter.type) >= 4)
            scanFilter.type = eUSBDeviceType::USB;
        bool called = false;
        USBDeviceFactory factory;
        factory.setCallbacks(
            [&](const USBDeviceOSHandle& handle, const USBDeviceFilter&) {
                called = true;
                USBDeviceInfo info;
                // Preset so that an untouched serial shows up as "keep" rather than as an empty
                // string that could also be a read value.
                info.serialNumber = "keep";
                EXPECT_EQ(USBDeviceFactory::getDeviceInfoForOSHandleWithFilter(handle, c.filter, info,
                                                                              c.withStrings),
                          c.result);
                EXPECT_EQ(info.productID, c.pid);
                EXPECT_EQ(info.versionNumber, c.version);
                EXPECT_EQ(info.serialNumber, c.serial);
            },
            {});
        factory.initWithDeviceFilter(scanFilter, false);
        factory.deInit();
        EXPECT_TRUE(called);
    }
}

TEST_F(FactoryScan, FailuresReportWhatTheyReachedAndLeakNothing)
{
    plug(UsbDevice::make(0xF1A7, 0x1540));
    struct Case {
        const char* entryPoint;
        unsigned after;
        bool reported;
    };
    const Case cases[] = {
        {"IOMainPort", 0, false},
        {"IOServiceMatching", 0, false},
        {"IONotificationPortCreate", 0, false},
        {"IOServiceAddMatchingNotification", 0, false},   // the first-match registration
        {"IOServiceAddMatchingNotification", 1, true},    // the terminate registration
        {"IOCreatePlugInInterfaceForService", 0, false},  // identity unreadable: IDs count as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entryPoint);
        SCOPED_TRACE(c.after);
        // The third argument is how many calls succeed first: with 1, the first-match registration
        // works and only the terminate registration fails, after the device was already reported.
        qxplatform::testing::injectFault(c.entryPoint, kIOReturnError, c.after);
        bool ok = true;
        // Vendor only, so that the identity is read in code.
        const auto seen = scan(filterOf(eUSBDeviceType::USB, 0xF1A7, 0, "IOUSBDevice"), &ok);
        // Cleared at once so the next case and TearDown's leak check run without the fault.
        qxplatform::testing::clearFaults();
        EXPECT_EQ(!seen.empty(), c.reported);
        EXPECT_EQ(ok, std::string(c.entryPoint) == "IOCreatePlugInInterfaceForService");
    }
}

TEST_F(FactoryScan, EmptyClassNameIsRefusedAndEmptyCallbacksAreNotCalled)
{
    plug(UsbDevice::make(0xF1A7, 0x1540));
    USBDeviceFactory factory;
    // A default filter has an empty class name and is refused at once, without a scan.
    EXPECT_FALSE(factory.initWithDeviceFilter(USBDeviceFilter{}, false));
    // No callbacks set: a scan that finds the device calls nothing.
    EXPECT_TRUE(factory.initWithDeviceFilter(USBDeviceDB::MeridanPilvarR7G2DFU, false));
    factory.deInit();
    // The second deInit finds nothing to release and must not fail.
    factory.deInit();   // harmless twice
}
