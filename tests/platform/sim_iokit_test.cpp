// The virtual Meridan R7 G2 seen through the IOKit stand-in, the way the
// device library sees it: found by matching, driven through the USB device
// interface, gone and back as new services.
#include "iokit_fixture.h"

#include "usbsim/clock.h"
#include "usbsim/firmware_image.h"
#include "usbsim/meridan_r7g2.h"

#include <IOKit/IOCFPlugIn.h>
#include <IOKit/usb/IOUSBLib.h>
#include <qxplatform/clock.h>

using namespace std::chrono_literals;

namespace qxtest {
namespace {

// The virtual clock is switched on before the base fixture sets up and switched off only after it
// tears down, so everything the base fixture does runs on virtual time.
class SimThroughIOKit : public IOKitTest {
protected:
    void SetUp() override
    {
        usbsim::Clock::useVirtual();
        IOKitTest::SetUp();
    }
    void TearDown() override
    {
        IOKitTest::TearDown();
        usbsim::Clock::useReal();
    }

    // One scan for vendor and product, as discovery makes it; the device
    // interface of the first service found, or null.
    IOUSBDeviceInterface942** find(std::uint16_t product)
    {
        // A single matching pass for IOUSBDevice services with vendor 0xF1A7 and the given
        // product. An empty added list means the mode is not on the bus.
        Watch watch(matchingFor("IOUSBDevice", 0xF1A7, product));
        if (watch.added.empty())
            return nullptr;
        IOCFPlugInInterface** plugIn = nullptr;
        SInt32 score = 0;
        // Only the first matched service is opened; a failed plug-in creation gives null.
        if (IOCreatePlugInInterfaceForService(watch.added[0], kIOUSBDeviceUserClientTypeID, kIOCFPlugInInterfaceID,
                                              &plugIn, &score)
            != kIOReturnSuccess)
            return nullptr;
        // dev stays null unless QueryInterface fills it. The plug-in is released right away
        // because the device interface holds its own reference, which the caller releases.
        IOUSBDeviceInterface942** dev = nullptr;
        (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOUSBDeviceInterfaceID942),
                                  reinterpret_cast<LPVOID*>(&dev));
        (*plugIn)->Release(plugIn);
        return dev;
    }

    static IOReturn send(IOUSBDeviceInterface942** dev, UInt8 type, UInt8 request, UInt16 value, UInt16 index,
                         std::vector<std::uint8_t>& data, UInt32* done = nullptr)
    {
        // wLength comes from the vector's size, so an empty vector sends a request with no data
        // stage. wLenDone starts at 0, and both time-outs are 5000 ms.
        IOUSBDevRequestTO r{type, request, value, index, static_cast<UInt16>(data.size()), data.data(), 0, 5000, 5000};
        const IOReturn result = (*dev)->DeviceRequestTO(dev, &r);
        if (done)
            *done = r.wLenDone;
        return result;
    }

    static std::uint8_t stateOf(IOUSBDeviceInterface942** dev)
    {
        std::vector<std::uint8_t> st(6);
        // bState is byte 4 of the six-byte DFU_GETSTATUS answer. Any failed request, such as one
        // to a detached device, yields 0xFF, which no DFU state uses.
        return send(dev, 0xA1, usbsim::dfu::getStatus, 0, 0, st) == kIOReturnSuccess ? st[4] : 0xFF;
    }
};

// Follows a full update through IOKit. The device shows up under product 0x1540 in application
// mode and reappears as a new service under 0x1542 in DFU mode. It takes the image and manifests
// it, then after DFU reset returns as another new 0x1540 service carrying the new release number.
TEST_F(SimThroughIOKit, UpdateRoadThroughTheDeviceInterface)
{
    usbsim::MeridanSettings s;
    s.serialNumber = "R7G2-000123";
    auto model = usbsim::MeridanR7G2::create(s);
    usbsim::Bus::instance().plug(model);

    IOUSBDeviceInterface942** app = find(0x1540);
    ASSERT_NE(app, nullptr);
    std::vector<std::uint8_t> none;
    // wIndex 2 addresses the DFU interface of the application-mode configuration.
    ASSERT_EQ(send(app, 0x21, usbsim::dfu::detach, s.detachTimeOut, 2, none), kIOReturnSuccess);
    // The 2.5 s are virtual time and are expected to cover the device leaving and returning in DFU
    // mode.
    qxplatform::sleepFor(2500ms);
    EXPECT_EQ(send(app, 0x21, usbsim::dfu::detach, s.detachTimeOut, 2, none), kIOReturnNoDevice)
        << "the old attachment is gone for good";
    (*app)->Release(app);
    EXPECT_EQ(find(0x1540), nullptr);

    IOUSBDeviceInterface942** dfu = find(0x1542);
    ASSERT_NE(dfu, nullptr);
    std::vector<std::uint8_t> text(512);
    UInt32 done = 0;
    // GET_DESCRIPTOR for string index 3 in language 0x0409. The answer is 2 header bytes plus 2
    // bytes per UTF-16 unit of the 11-character serial, 24 bytes in all, with the first character
    // at byte 2.
    ASSERT_EQ(send(dfu, 0x80, 0x06, 0x0303, 0x0409, text, &done), kIOReturnSuccess);
    EXPECT_EQ(done, 2u + 2u * 11u);
    EXPECT_EQ(text[2], 'R');

    // A 1300-byte image splits into blocks 0 and 1 of 512 bytes and block 2 of 276 bytes.
    const auto image = usbsim::makeFirmwareImage(0x0032, 1300);
    for (std::uint16_t block = 0; block * 512u < image.size(); ++block) {
        const auto from = image.begin() + block * 512;
        std::vector<std::uint8_t> chunk(from, from + std::min<std::ptrdiff_t>(512, image.end() - from));
        ASSERT_EQ(send(dfu, 0x21, usbsim::dfu::dnload, block, 0, chunk), kIOReturnSuccess);
        ASSERT_EQ(stateOf(dfu), usbsim::dfu::dfuDNLOAD_IDLE);
    }
    // The zero-length DFU_DNLOAD that ends the download carries block number 3, one past the last
    // data block.
    ASSERT_EQ(send(dfu, 0x21, usbsim::dfu::dnload, 3, 0, none), kIOReturnSuccess);
    EXPECT_EQ(stateOf(dfu), usbsim::dfu::dfuMANIFEST);
    qxplatform::sleepFor(2s);
    EXPECT_EQ(stateOf(dfu), usbsim::dfu::dfuIDLE);
    ASSERT_EQ(send(dfu, 0x21, usbsim::dfu::resetFromDfu, 0, 0, none), kIOReturnSuccess);
    qxplatform::sleepFor(5s);
    // After DFU reset the old DFU service no longer answers, so stateOf falls back to 0xFF.
    EXPECT_EQ(stateOf(dfu), 0xFF);
    (*dfu)->Release(dfu);

    IOUSBDeviceInterface942** back = find(0x1540);
    ASSERT_NE(back, nullptr);
    UInt16 release = 0;
    (*back)->GetDeviceReleaseNumber(back, &release);
    // The release number the returning device reports is the installed image's revision.
    EXPECT_EQ(release, 0x0032);
    (*back)->Release(back);
    EXPECT_TRUE(model->protocolViolations().empty());
}

} // namespace
} // namespace qxtest
