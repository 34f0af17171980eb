// Connecting a DFUDevice: what the DFU interface search makes of a
// configuration, and what a failed connect leaves behind.
#include "dfu_test_support.h"

#include <qxplatform/testing.h>

#include <cctype>
#include <ostream>

namespace dfutest {
namespace {

// One row of the table: a configuration block, the value connectByScan should return for it, and
// the mode, interface number and transfer size the device should hold afterwards.
struct ModeCase {
    const char* name;
    Bytes config;
    // False when the search finds no usable DFU interface; the device still ends up connected in
    // every row.
    bool connectResult;
    std::uint8_t mode;
    // 0x77 in the failing rows: it is the value the test presets, and a failed search leaves it in
    // place.
    std::uint16_t interfaceNumber;
    std::uint16_t transferSize;
};

// googletest prints a failing parameter with this, so a failure shows the row's name rather than
// its bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class DFUInterfaceModes : public DFUFixture, public ::testing::WithParamInterface<ModeCase> {};
class DFUConnect : public DFUFixture {};

TEST_P(DFUInterfaceModes, ConnectReadsModeAndFunctionalDescriptor)
{
    const ModeCase& c = GetParam();
    device->interfaceNumber = 0x77;   // what an earlier device left
    plug(0x1542, c.config);
    EXPECT_EQ(connectByScan(*device, 0xF1A7, 0x1542), c.connectResult);
    EXPECT_TRUE(device->connected);
    EXPECT_EQ(device->mode, c.mode);
    EXPECT_EQ(device->interfaceNumber, c.interfaceNumber);
    EXPECT_EQ(device->wTransferSize, c.transferSize);
    // A failed search clears bmAttributes and wDetachTimeOut to 0. A found one takes them from
    // fd(): attributes 0x0D and detach time-out 0x1234.
    if (c.mode == DFUDevice::None) {
        EXPECT_EQ(device->bmAttributes, 0);
        EXPECT_EQ(device->wDetachTimeOut, 0);
    } else {
        EXPECT_EQ(device->bmAttributes, 0x0D);
        EXPECT_EQ(device->wDetachTimeOut, 0x1234);
    }
    // The serial number is read in every row, including those where the DFU search fails.
    EXPECT_EQ(device->info.serialNumber, "R7G2-000123");
}

// The length argument resizes the descriptor. 9 pads nothing, 7 keeps the fields up to
// wTransferSize, and 6 cuts wTransferSize in half.
Bytes fd(std::uint8_t length = 9) { return functionalDescriptor(0x0D, 0x1234, 0x0A40, length); }
// Class 0xFE, subclass 0x01, 9 bytes long: only the protocol, number and alternate setting vary.
Bytes dfuIf(std::uint8_t number, std::uint8_t protocol, std::uint8_t alternate = 0)
{
    return interfaceDescriptor(number, alternate, protocol);
}
// Class 0x03, subclass 0x00: never a DFU candidate.
Bytes hidIf() { return interfaceDescriptor(0, 0, 0, 0x03, 0x00); }

// Mode comes from protocol and interface number together. Protocol 0 is DFU on interface 0 and APP
// on any other; 1 is APP; 2 is DFU; 3 is not a candidate. A candidate also needs 9 bytes, subclass
// 1 and a functional descriptor of at least 7 bytes right after it.
INSTANTIATE_TEST_SUITE_P(
    Table, DFUInterfaceModes,
    ::testing::Values(
        ModeCase{"protocol 0 on interface 0 is DFU mode", configuration({dfuIf(0, 0), fd()}), true,
                 DFUDevice::DFU, 0, 0x0A40},
        ModeCase{"protocol 0 on interface 3 is application mode", configuration({hidIf(), dfuIf(3, 0), fd()}),
                 true, DFUDevice::APP, 3, 0x0A40},
        ModeCase{"protocol 1 on interface 0 is application mode", configuration({dfuIf(0, 1), fd()}), true,
                 DFUDevice::APP, 0, 0x0A40},
        ModeCase{"protocol 2 on interface 3 is DFU mode", configuration({dfuIf(3, 2), fd()}), true,
                 DFUDevice::DFU, 3, 0x0A40},
        // Not candidates: the walk goes on to the real interface behind them.
        ModeCase{"protocol 3 is passed over", configuration({dfuIf(0, 3), fd(), dfuIf(1, 2), fd()}), true,
                 DFUDevice::DFU, 1, 0x0A40},
        ModeCase{"an interface of 8 bytes is passed over",
                 configuration({interfaceDescriptor(0, 0, 2, 0xFE, 1, 8), fd(), dfuIf(2, 1), fd()}), true,
                 DFUDevice::APP, 2, 0x0A40},
        ModeCase{"another subclass is passed over",
                 configuration({interfaceDescriptor(0, 0, 2, 0xFE, 2), fd(), dfuIf(1, 2), fd()}), true,
                 DFUDevice::DFU, 1, 0x0A40},
        ModeCase{"a functional descriptor of 7 bytes is enough", configuration({dfuIf(0, 2), fd(7)}), true,
                 DFUDevice::DFU, 0, 0x0A40},
        ModeCase{"a functional descriptor of 6 bytes is not", configuration({dfuIf(0, 2), fd(6)}), false,
                 DFUDevice::None, 0x77, 0},
        // The descriptor after a candidate is never itself a candidate.
        ModeCase{"two alternate settings hide the functional descriptor",
                 configuration({dfuIf(0, 2, 0), dfuIf(0, 2, 1), fd()}), false, DFUDevice::None, 0x77, 0},
        ModeCase{"three alternate settings find the third",
                 configuration({dfuIf(0, 2, 0), dfuIf(0, 2, 1), dfuIf(0, 1, 2), fd()}), true, DFUDevice::APP,
                 0, 0x0A40},
        ModeCase{"no DFU interface", configuration({hidIf()}), false, DFUDevice::None, 0x77, 0},
        ModeCase{"a functional descriptor cut off by the block end",
                 [] {
                     Bytes c = configuration({dfuIf(0, 2), fd()});
                     // Byte 2 is the low byte of wTotalLength: 9 + 9 + 9 = 27 becomes 24, so the
                     // block ends three bytes into the 9-byte functional descriptor at offsets 18
                     // to 26.
                     c[2] = static_cast<std::uint8_t>(c[2] - 3);   // wTotalLength ends inside it
                     return c;
                 }(),
                 false, DFUDevice::None, 0x77, 0}),
    [](const auto& info) {
        // Each character that is not a letter or digit becomes '_', which gives a valid test name.
        // For example, "no DFU interface" becomes "no_DFU_interface".
        std::string n;
        for (const char* p = info.param.name; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// The first device has its DFU interface on number 3. The second has none, so the second connect
// clears mode, attributes, detach time-out and transfer size, but interfaceNumber stays 3.
TEST_F(DFUConnect, DeviceWithoutDFUInterfaceKeepsLastInterfaceNumber)
{
    plug(0x1542, dfuConfiguration(2, 0x0B, 1000, 512, 3));
    ASSERT_TRUE(connectByScan(*device, 0xF1A7, 0x1542));
    EXPECT_EQ(device->interfaceNumber, 3);
    device->disconnect();
    EXPECT_EQ(device->mode, DFUDevice::DFU);   // disconnect keeps the DFU fields
    EXPECT_EQ(device->wTransferSize, 512);

    plug(0x1543, configuration({hidIf()}));
    EXPECT_FALSE(connectByScan(*device, 0xF1A7, 0x1543));
    EXPECT_TRUE(device->connected);
    EXPECT_EQ(device->mode, DFUDevice::None);
    EXPECT_EQ(device->bmAttributes, 0);
    EXPECT_EQ(device->wDetachTimeOut, 0);
    EXPECT_EQ(device->wTransferSize, 0);
    EXPECT_EQ(device->interfaceNumber, 3);
}

TEST_F(DFUConnect, ConnectThatCannotOpenTheDeviceChangesOnlyConnected)
{
    plug(0x1542, dfuConfiguration(2, 0x0B, 1000, 512), "FIRST");
    ASSERT_TRUE(connectByScan(*device, 0xF1A7, 0x1542));
    device->disconnect();
    plug(0x1532, dfuConfiguration(1, 0x00, 0, 64), "SECOND");
    // Opening the device fails, so connect returns false. The test expects connected false,
    // osHandle 0, and the first device's serial, mode and transfer size left untouched.
    qxplatform::testing::injectFault("IOCreatePlugInInterfaceForService", static_cast<std::int32_t>(0xE00002BC));
    EXPECT_FALSE(connectByScan(*device, 0xF1A7, 0x1532));
    qxplatform::testing::clearFaults();
    EXPECT_FALSE(device->connected);
    EXPECT_EQ(device->osHandle, 0u);
    EXPECT_EQ(device->info.serialNumber, "FIRST");
    EXPECT_EQ(device->mode, DFUDevice::DFU);
    EXPECT_EQ(device->wTransferSize, 512);
}

TEST_F(DFUConnect, QueryWithoutInterfaceOrDescriptorFails)
{
    // Before any connect there is no device interface to read the configuration through.
    EXPECT_FALSE(device->queryDFUInfo());   // never connected: no device interface
    plug(0x1542, dfuConfiguration(2, 0x0B, 1000, 512));
    // Reading the configuration fails: connect returns false, yet the device stays connected with
    // mode None.
    qxplatform::testing::injectFault("GetConfigurationDescriptorPtr", static_cast<std::int32_t>(0xE00002BC));
    EXPECT_FALSE(connectByScan(*device, 0xF1A7, 0x1542));
    EXPECT_TRUE(device->connected);
    EXPECT_FALSE(device->queryDFUInfo());
    EXPECT_EQ(device->mode, DFUDevice::None);
    qxplatform::testing::clearFaults();
    // Once the fault is cleared, queryDFUInfo on the same connection rereads the configuration and
    // sets DFU mode.
    EXPECT_TRUE(device->queryDFUInfo());
    EXPECT_EQ(device->mode, DFUDevice::DFU);
}

} // namespace
} // namespace dfutest
