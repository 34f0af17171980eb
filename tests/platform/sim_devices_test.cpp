// The other virtual devices and the firmware image helper.
#include "usbsim/descriptors.h"
#include "usbsim/driver_device.h"
#include "usbsim/firmware_image.h"
#include "usbsim/hid_device.h"
#include "usbsim/raw_device.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace usbsim;

namespace {

// Reads four bytes at at as a little-endian 32-bit value; the top byte is widened to uint32_t
// before its shift so the value cannot overflow int.
std::uint32_t le32(const std::vector<std::uint8_t>& v, std::size_t at)
{
    return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (std::uint32_t(v[at + 3]) << 24);
}

TEST(SimFirmwareImage, LayoutAndChecks)
{
    // 0xCBF43926 is the well-known check value of the common CRC-32 over the nine digits, which
    // pins crc32 to that variant.
    EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);

    // The checks below read this layout: an 8-byte magic, the 16-bit revision at 8, the value 1 at
    // 10, the total size at 12, the body from 16, and in the last four bytes the CRC-32 of all
    // bytes before them, every number little-endian.
    const auto image = makeFirmwareImage(0x0032, 357632);
    ASSERT_EQ(image.size(), 357632u);
    EXPECT_EQ(std::memcmp(image.data(), "MR7G2FW\0", 8), 0);
    EXPECT_EQ(image[8] | (image[9] << 8), 0x0032);
    EXPECT_EQ(image[10] | (image[11] << 8), 1);
    EXPECT_EQ(le32(image, 12), 357632u);
    // The body's first byte is the low byte of the first xorshift32 step from the seed.
    std::uint32_t x = 0x4D523747u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    EXPECT_EQ(image[16], static_cast<std::uint8_t>(x));
    EXPECT_EQ(le32(image, image.size() - 4), crc32(image.data(), image.size() - 4));
    EXPECT_EQ(validFirmwareRevision(image), 0x0032);

    auto broken = image;
    // Flipping one body bit breaks the trailing CRC, so validation fails.
    broken[20] ^= 0x80;
    EXPECT_FALSE(validFirmwareRevision(broken));
    // 20 bytes is the smallest valid image, 16 header bytes plus 4 CRC bytes and an empty body; at
    // 19 the image is still made at the requested size but fails validation.
    EXPECT_EQ(validFirmwareRevision(makeFirmwareImage(0x0100, 20)), 0x0100);
    EXPECT_FALSE(validFirmwareRevision(makeFirmwareImage(0x0100, 19)));
    EXPECT_EQ(makeFirmwareImage(0x0100, 19).size(), 19u);
}

TEST(SimDescriptors, StringDescriptorsCarryUtf16)
{
    // A length byte, type 3, then UTF-16LE text: A and the two-byte character take one unit each
    // and the four-byte sequence becomes a surrogate pair, so 2 + 4 × 2 = 10.
    const auto d = makeStringDescriptor("A\xC3\xA9\xF0\x9F\x98\x80");   // A, e-acute, an emoji
    const std::vector<std::uint8_t> expected{10, 3, 'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(d, expected);
    // 300 characters cannot fit a one-byte length; the length stops at 254, 2 header bytes plus
    // 126 units, the largest even total a byte can hold.
    EXPECT_EQ(makeStringDescriptor(std::string(300, 'x'))[0], 254);
}

TEST(SimHidDevice, RegistryPropertiesAsGiven)
{
    HidSettings s;
    auto dev = HidDevice::create(s);
    EXPECT_EQ(dev->extraServiceClasses(), std::vector<std::string>{"IOHIDDevice"});
    auto props = dev->registryProperties("IOHIDDevice");
    ASSERT_TRUE(props);
    EXPECT_EQ(std::get<std::int64_t>(props->at("VendorID")), 0xF1A7);
    EXPECT_EQ(std::get<std::string>(props->at("SerialNumber")), "HID-000001");
    EXPECT_FALSE(dev->registryProperties("IOUSBDevice"));
    // Only the read for a class the device has counts: the IOUSBDevice lookup came back empty and
    // left the count at 1.
    EXPECT_EQ(dev->propertyReads(), 1u);

    // A text where a number belongs, and a missing serial number.
    auto odd = HidDevice::standardProperties(s);
    // Values are handed back as set, so a number field may hold text and a key may be missing.
    odd["VendorID"] = std::string("0xF1A7");
    odd.erase("SerialNumber");
    dev->setProperties(odd);
    props = dev->registryProperties("IOHIDDevice");
    EXPECT_TRUE(std::holds_alternative<std::string>(props->at("VendorID")));
    EXPECT_FALSE(props->count("SerialNumber"));

    // With no properties at all the device answers for no class.
    dev->setProperties(std::nullopt);
    EXPECT_FALSE(dev->registryProperties("IOHIDDevice"));
}

TEST(SimDriverDevice, RecordLayoutVersionZeroFirstAndFailingCall)
{
    DriverSettings s;
    s.serialNumber = std::string(40, 'S');   // longer than its field: cut, no zero byte
    // The first two record calls report version 0 and the fourth fails with failStatus.
    s.zeroVersionAnswers = 2;
    s.failOnCall = 4;
    s.failStatus = ioreturn::notResponding;
    auto dev = DriverDevice::create(s);
    EXPECT_EQ(dev->extraServiceClasses(), std::vector<std::string>{"xx_tavik_driver_QXUSBAudioDevice"});

    std::array<std::uint8_t, 110> r{};
    std::size_t size = r.size();
    const std::string cls = "xx_tavik_driver_QXUSBAudioDevice";
    // Selector 3 fills the 110-byte record and sets size to the bytes written.
    ASSERT_EQ(dev->userClientCall(cls, 3, r.data(), size), ioreturn::success);
    EXPECT_EQ(size, 110u);
    EXPECT_EQ(r[0] | (r[1] << 8), 0xF1A7);
    EXPECT_EQ(r[2] | (r[3] << 8), 0x1700);
    // The serial field is 33 bytes: the 40-character serial is cut to 33 and the next field begins
    // right after it, at 37.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[4]), 33), std::string(33, 'S'));
    EXPECT_STREQ(reinterpret_cast<const char*>(&r[37]), "Quorvex Audio");
    EXPECT_STREQ(reinterpret_cast<const char*>(&r[70]), "Quorvex");
    EXPECT_EQ(r[104] | (r[105] << 8), 0);                 // call 1: not known yet

    ASSERT_EQ(dev->userClientCall(cls, 3, r.data(), size), ioreturn::success);
    EXPECT_EQ(r[104] | (r[105] << 8), 0);                 // call 2
    ASSERT_EQ(dev->userClientCall(cls, 3, r.data(), size), ioreturn::success);
    // The third call is the first after the two zero answers and reports 0x0210.
    EXPECT_EQ(r[104] | (r[105] << 8), 0x0210);            // call 3
    EXPECT_EQ(dev->userClientCall(cls, 3, r.data(), size), ioreturn::notResponding);   // call 4
    // The failing call is counted as well.
    EXPECT_EQ(dev->calls(), 4u);

    // Selector 2 is not served.
    EXPECT_EQ(dev->userClientCall(cls, 2, r.data(), size), ioreturn::unsupported);
    std::size_t small = 100;
    // A buffer shorter than the 110-byte record is refused outright.
    EXPECT_EQ(dev->userClientCall(cls, 3, r.data(), small), ioreturn::badArgument);
    EXPECT_FALSE(dev->refusesOpen(cls));
}

TEST(SimDescriptors, HidAndDriverDevicesAnswerTheStandardDescriptors)
{
    const std::shared_ptr<VirtualDevice> devices[] = {HidDevice::create(), DriverDevice::create()};
    for (const auto& dev : devices) {
        SCOPED_TRACE(dev->extraServiceClasses().front());
        std::vector<std::uint8_t> buf(256, 0);
        std::uint32_t done = 0;
        // The fields are bmRequestType, bRequest, wValue, wIndex and wLength: 0x80 is a standard
        // device-to-host request, 6 is GET_DESCRIPTOR, and wValue's high byte picks the type (1
        // device, 2 configuration, 3 string) and its low byte the index.
        ASSERT_EQ(dev->controlRequest({0x80, 6, 0x0100, 0, 18}, buf.data(), done, 0), ioreturn::success);
        EXPECT_EQ(done, 18u);
        // Bytes 8, 10 and 12 of the device descriptor hold idVendor, idProduct and bcdDevice.
        EXPECT_EQ(buf[8] | (buf[9] << 8), dev->vendorId());
        EXPECT_EQ(buf[10] | (buf[11] << 8), dev->productId());
        EXPECT_EQ(buf[12] | (buf[13] << 8), dev->releaseNumber());

        ASSERT_EQ(dev->controlRequest({0x80, 6, 0x0200, 0, 256}, buf.data(), done, 0), ioreturn::success);
        EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + done), dev->configurationDescriptor());
        // String index 0 is the list of language ids.
        ASSERT_EQ(dev->controlRequest({0x80, 6, 0x0300, 0, 256}, buf.data(), done, 0), ioreturn::success);
        EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + done), makeLanguageDescriptor());
        // String 2 in language 0x0409 must come back as a type 3 descriptor with text after its
        // 2-byte header.
        ASSERT_EQ(dev->controlRequest({0x80, 6, 0x0302, 0x0409, 256}, buf.data(), done, 0), ioreturn::success);
        EXPECT_EQ(buf[1], 3);
        EXPECT_GT(done, 2u);

        // What the device does not have stalls.
        using S = usbsim::Setup;
        // Configuration index 1, string index 4, descriptor type 6, a vendor-type request (0xC0)
        // and request 0 must each stall.
        for (const S& setup : {S{0x80, 6, 0x0201, 0, 256}, S{0x80, 6, 0x0304, 0x0409, 256}, S{0x80, 6, 0x0600, 0, 10},
                               S{0xC0, 6, 0x0100, 0, 18}, S{0x80, 0, 0, 0, 2}})
            EXPECT_EQ(dev->controlRequest(setup, buf.data(), done, 0), ioreturn::pipeStalled)
                << int(setup.bmRequestType) << " " << int(setup.bRequest) << " " << setup.wValue;
    }
}

TEST(SimRawDevice, AnswersItsBytesAndNoMore)
{
    RawDeviceSettings s;
    s.deviceDescriptor = makeDeviceDescriptor(0xF1A7, 0x1540, 0x0031, 1, 0, 3);
    s.deviceDescriptor[0] = 17;                      // a lying length is passed on as it is
    s.configuration = {9, 2, 0xFF, 0x00, 1, 1, 0, 0x80, 50};   // wTotalLength claims 255
    s.strings[1] = {7, 3, 'Q', 0, 'X', 0, 'Y'};      // odd length
    s.strings[3] = {40, 3, 'A', 0};                  // claims more than it holds
    auto dev = RawDevice::create(s);
    // The configuration is answered exactly as given, the claimed total length included.
    EXPECT_EQ(dev->configurationDescriptor(), s.configuration);

    std::vector<std::uint8_t> buf(512, 0xEE);
    std::uint32_t done = 0;
    ASSERT_EQ(dev->controlRequest({0x80, 6, 0x0100, 0, 256}, buf.data(), done, 0), ioreturn::success);
    // 18 bytes come back although the first byte says 17: the reply length follows the bytes held,
    // not the length byte.
    EXPECT_EQ(done, 18u);
    EXPECT_EQ(buf[0], 17);
    std::fill(buf.begin(), buf.end(), 0xEE);
    ASSERT_EQ(dev->controlRequest({0x80, 6, 0x0303, 0x0409, 512}, buf.data(), done, 0), ioreturn::success);
    // Only the 4 bytes held are sent, although the descriptor claims 40.
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(buf[4], 0xEE) << "nothing written past the reply";
    // String 2 was never given, so the request stalls.
    EXPECT_EQ(dev->controlRequest({0x80, 6, 0x0302, 0x0409, 512}, buf.data(), done, 0), ioreturn::pipeStalled);

    // replyLimit caps the reply: the 7-byte string 1 comes back as 2 bytes and nothing past them
    // is written.
    s.replyLimit = 2;
    auto clipped = RawDevice::create(s);
    std::fill(buf.begin(), buf.end(), 0xEE);
    ASSERT_EQ(clipped->controlRequest({0x80, 6, 0x0301, 0x0409, 512}, buf.data(), done, 0), ioreturn::success);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(buf[2], 0xEE);

    // The added fault for request 6 makes this descriptor read fail with timeout.
    clipped->addFault(RequestFault::failWith(6, ioreturn::timeout, 1));
    done = 99;
    EXPECT_EQ(clipped->controlRequest({0x80, 6, 0x0100, 0, 256}, buf.data(), done, 0), ioreturn::timeout);
    EXPECT_EQ(done, 99u) << "a failed request reports no bytes";
}

} // namespace
