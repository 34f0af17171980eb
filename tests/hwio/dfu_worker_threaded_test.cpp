// The download runs on the update worker, not on the thread that connected
// the device: the scans that find a resetting device again arm and tear down
// their notifications on the worker's own run loop.
#include "dfu_test_support.h"

#include "usbsim/firmware_image.h"
#include "usbsim/meridan_r7g2.h"

#include <boost/thread/thread.hpp>

namespace dfutest {
namespace {

class DFUWorker : public DFUFixture {};

TEST_F(DFUWorker, DownloadAndReconnectionOnAnotherThread)
{
    usbsim::MeridanSettings settings;
    settings.initialMode = usbsim::MeridanSettings::Mode::Dfu;
    settings.attributes = 0x01;   // not tolerant: it resets and comes back in application mode
    settings.serialNumber = "R7G2-000123";
    auto meridan = usbsim::MeridanR7G2::create(settings);
    usbsim::Bus::instance().plug(meridan);
    connectByScan(*device, 0xF1A7, settings.dfuProductId());
    ASSERT_EQ(device->mode, DFUDevice::DFU);

    const auto image = usbsim::makeFirmwareImage(0x0032, 20'000);
    bool written = false;
    QX::HWIO::DFU::GetStatus result;
    boost::thread worker([&] {
        written = device->writeImage(image.data(), static_cast<unsigned>(image.size()), result);
        device->returnToAPPMode();
        device->disconnect();
    });
    worker.join();

    EXPECT_TRUE(written);
    EXPECT_EQ(result.bState, 8);
    EXPECT_EQ(device->mode, DFUDevice::APP);
    EXPECT_EQ(device->info.versionNumber, 0x0032);
    EXPECT_EQ(meridan->installedRevision(), 0x0032);
}

} // namespace
} // namespace dfutest
