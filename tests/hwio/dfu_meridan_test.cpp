// The whole road of an update against the virtual Meridan R7 G2: into DFU
// mode, the download of a real image, manifestation, and back.
#include "dfu_test_support.h"

#include "usbsim/firmware_image.h"
#include <qxplatform/clock.h>
#include "usbsim/meridan_r7g2.h"

namespace dfutest {
namespace {

// Simulator settings for one run of the update.
struct RoadCase {
    const char* name;
    std::uint8_t attributes;
    std::uint16_t transferSize;
    std::uint32_t pollTimeoutMs;
    unsigned busyAnswersPerBlock;
};

class DFUMeridan : public DFUFixture, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(DFUMeridan, UpdatesTheDeviceWithTheImageSent)
{
    const RoadCase& c = GetParam();
    usbsim::MeridanSettings settings;
    settings.attributes = c.attributes;
    settings.transferSize = c.transferSize;
    settings.pollTimeoutMs = c.pollTimeoutMs;
    settings.busyAnswersPerBlock = c.busyAnswersPerBlock;
    settings.serialNumber = "R7G2-000123";
    auto meridan = usbsim::MeridanR7G2::create(settings);
    usbsim::Bus::instance().plug(meridan);

    connectByScan(*device, 0xF1A7, 0x1540);
    ASSERT_TRUE(device->connected);
    ASSERT_EQ(device->mode, DFUDevice::APP);

    // After the detach the simulator comes back in DFU mode. The transfer size read there must be
    // the one configured for this run.
    ASSERT_TRUE(device->sendDFUDetach());
    ASSERT_TRUE(device->reconnectInDFUMode());
    ASSERT_EQ(device->mode, DFUDevice::DFU);
    ASSERT_EQ(device->wTransferSize, c.transferSize);

    const auto image = usbsim::makeFirmwareImage(0x0032, 357632);
    QX::HWIO::DFU::GetStatus result;
    ASSERT_TRUE(device->writeImage(image.data(), static_cast<unsigned>(image.size()), result));
    EXPECT_EQ(meridan->receivedImage(), image);
    EXPECT_TRUE(meridan->imageComplete());
    device->returnToAPPMode();
    device->disconnect();

    // Back in application mode with the new revision.
    qxplatform::sleepFor(milliseconds(5000));
    // Checked only after the 5000 ms wait, during which the simulator finishes manifestation and
    // returns to application mode.
    EXPECT_EQ(meridan->mode(), usbsim::MeridanR7G2::Mode::Application);
    EXPECT_EQ(meridan->installedRevision(), 0x0032);
    EXPECT_TRUE(meridan->protocolViolations().empty()) << ::testing::PrintToString(meridan->protocolViolations());
    connectByScan(*device, 0xF1A7, 0x1540);
    EXPECT_EQ(device->info.versionNumber, 0x0032);
}

// Bit 0x08 of the attributes is set in 0x0D and clear in 0x01. Per the request table in the
// requests test, that bit chooses between DFU_DETACH and the vendor resets. The row names are used
// as test names as they stand, so they must be valid identifiers.
INSTANTIATE_TEST_SUITE_P(Road, DFUMeridan,
                         ::testing::Values(RoadCase{"Tolerant512", 0x0D, 512, 10, 0},
                                           RoadCase{"TolerantBusy64", 0x0D, 64, 5000, 2},
                                           RoadCase{"ResettingVendorRequests4096", 0x01, 4096, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dfutest
