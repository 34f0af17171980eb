// The upgrade logic on the GUI thread's side: scans, the switch into DFU
// mode, the device information and the refusals that start no worker. All on
// the virtual clock.
#include "mr7g2_fixture.h"

#include "updater/mr7g2/MR7G2UpdaterUpgradeLogicQt.h"
#include "usbsim/bus.h"
#include "usbsim/firmware_image.h"

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;
using QX::MR7G2UpdaterUpgradeLogicQt;
using usbsim::MeridanR7G2;
namespace dfu = usbsim::dfu;

namespace mr7g2test {
namespace {

class LogicTest : public VirtualBusTest {
protected:
    // Shared by the tests that need a single connection; tests that loop over cases build a fresh
    // logic for each case.
    MR7G2UpdaterUpgradeLogicQt logic;
};

// The high byte is printed whole and the low byte as two nibbles. So 0x1234 gives 0x12 = 18, then
// 3 and 4, for 18.3.4; 0x0A0B gives 10.0.11, and 0xFFFF gives 255.15.15.
TEST(FirmwareRevisionText, ThreeDecimalNumbersFromTheNibbles)
{
    const struct {
        unsigned revision;
        const char* text;
    } cases[] = {
        {0x0032, "0.3.2"}, {0x0031, "0.3.1"},   {0x0100, "1.0.0"},     {0x1234, "18.3.4"},
        {0x00FF, "0.15.15"}, {0x0000, "0.0.0"}, {0xFFFF, "255.15.15"}, {0x0A0B, "10.0.11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MR7G2UpdaterUpgradeLogicQt::formatFirmwareRevision(c.revision), c.text) << std::hex << c.revision;
}

TEST(EmbeddedImage, CommittedFileIsTheImageTheDeviceAcceptsWithTheNewestRevision)
{
    const auto& file = firmwareFile();
    // The fixed size makes a changed or missing file fail here, before the byte comparison; a
    // missing file reads as empty.
    ASSERT_EQ(file.size(), 357632u);
    // The generator and the virtual device agree on the format, and the build
    // constant names the revision the image carries.
    EXPECT_EQ(file, usbsim::makeFirmwareImage(MR7G2UpdaterUpgradeLogicQt::newestFirmwareRevision, file.size()));
    EXPECT_EQ(usbsim::validFirmwareRevision(file), MR7G2UpdaterUpgradeLogicQt::newestFirmwareRevision);
}

TEST_F(LogicTest, WithoutDeviceNothingIsFoundAndOnlyTheBuildFactsAreReported)
{
    // On an empty bus the scan finds nothing. getDeviceInfo then reports zeros and empty strings,
    // but it still gives the newest version and the picture path, which come from the build rather
    // than from a device.
    EXPECT_FALSE(logic.connectInNormalMode());

    const QX::DeviceInfo info = logic.getDeviceInfo();
    EXPECT_EQ(info.vendorID, 0);
    EXPECT_EQ(info.productID, 0);
    EXPECT_EQ(info.firmwareRevision, 0);
    EXPECT_EQ(info.manufacturer, "");
    EXPECT_EQ(info.product, "");
    EXPECT_EQ(info.serialNumber, "");
    EXPECT_EQ(info.installedVersion, "");
    EXPECT_FALSE(info.updateAvailable);
    EXPECT_EQ(info.newestVersion, "0.3.2");
    EXPECT_EQ(info.deviceImagePath, "MR7G2/pictures/device.png");
    EXPECT_EQ(info.troubleshootingUrl, "");

    // With no connection there is no device to switch, so the call fails at once.
    EXPECT_FALSE(logic.resetIntoUpdateMode());
    EXPECT_EQ(now(), 0ms);   // no wait for a device that was never there
}

TEST_F(LogicTest, UpdateIsOfferedOnlyBelowTheNewestRevision)
{
    const struct {
        std::uint16_t revision;
        const char* installed;
        bool updateAvailable;
    } cases[] = {
        {0x0031, "0.3.1", true}, {0x0000, "0.0.0", true}, {0x0032, "0.3.2", false}, {0x0100, "1.0.0", false},
    };
    // Each case unplugs everything, plugs a device at its revision and uses a new logic object, so
    // no connection carries over between cases. 0x0031 and 0x0000 are below the newest 0x0032 and
    // get an offer; 0x0032 and 0x0100 do not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        usbsim::Bus::instance().unplugAll();
        auto settings = tolerantDevice();
        settings.revision = c.revision;
        plug(settings);

        MR7G2UpdaterUpgradeLogicQt fresh;
        ASSERT_TRUE(fresh.connectInNormalMode());
        const QX::DeviceInfo info = fresh.getDeviceInfo();
        EXPECT_EQ(info.vendorID, 0xF1A7);
        EXPECT_EQ(info.productID, 0x1540);
        EXPECT_EQ(info.firmwareRevision, c.revision);
        EXPECT_EQ(info.manufacturer, "Quorvex");
        EXPECT_EQ(info.product, "Meridan R7 G2");
        EXPECT_EQ(info.serialNumber, "R7G2-000123");
        EXPECT_EQ(info.installedVersion, c.installed);
        EXPECT_EQ(info.newestVersion, "0.3.2");
        EXPECT_EQ(info.updateAvailable, c.updateAvailable);
        EXPECT_EQ(info.deviceImagePath, "MR7G2/pictures/device.png");
    }
}

TEST_F(LogicTest, DeviceAlreadyInDfuModeIsFoundBySecondScanAndNeedsNoDetach)
{
    auto settings = tolerantDevice();
    // A device that starts in DFU mode is still found by connectInNormalMode, under the DFU
    // product ID 0x1542.
    settings.initialMode = usbsim::MeridanSettings::Mode::Dfu;
    auto device = plug(settings);

    ASSERT_TRUE(logic.connectInNormalMode());
    EXPECT_EQ(logic.getDeviceInfo().productID, 0x1542);

    device->clearLog();
    // A device already in DFU mode needs no switch: the call succeeds without a request and
    // without virtual time, and connectInUpdateMode takes the same device.
    EXPECT_TRUE(logic.resetIntoUpdateMode());
    EXPECT_TRUE(logic.connectInUpdateMode());
    EXPECT_TRUE(device->requests().empty());   // neither a detach nor a vendor reset
    EXPECT_EQ(now(), 0ms);
}

TEST_F(LogicTest, SwitchIntoDfuModeUsesTheRequestTheDeviceAsksFor)
{
    // The device's attributes decide how it is switched. A will-detach device gets exactly one DFU
    // detach, and one without that attribute gets the vendor resetIntoDfu request.
    const struct {
        const char* name;
        usbsim::MeridanSettings settings;
        std::uint8_t request;
    } cases[] = {
        {"will detach", tolerantDevice(), dfu::detach},
        {"vendor reset", resettingDevice(), dfu::resetIntoDfu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        usbsim::Bus::instance().unplugAll();
        auto device = plug(c.settings);
        MR7G2UpdaterUpgradeLogicQt fresh;
        ASSERT_TRUE(fresh.connectInNormalMode());

        EXPECT_TRUE(fresh.resetIntoUpdateMode());
        EXPECT_EQ(device->mode(), MeridanR7G2::Mode::Dfu);
        EXPECT_EQ(requestsOf(*device, c.request, dfu::hostToDevice).size(), 1u);
        // Connected again under the DFU-mode product ID, with the same identity.
        const QX::DeviceInfo info = fresh.getDeviceInfo();
        EXPECT_EQ(info.productID, 0x1542);
        EXPECT_EQ(info.serialNumber, "R7G2-000123");
    }
}

TEST_F(LogicTest, RefusedDetachFailsWithoutWaitingAndKeepsTheDevice)
{
    auto device = plug();
    // The detach is answered with a stall, which fails the switch before any wait.
    device->addFault(usbsim::RequestFault::failWith(dfu::detach, usbsim::ioreturn::pipeStalled, 0, dfu::hostToDevice));
    ASSERT_TRUE(logic.connectInNormalMode());

    EXPECT_FALSE(logic.resetIntoUpdateMode());
    EXPECT_EQ(now(), 0ms);
    EXPECT_EQ(device->mode(), MeridanR7G2::Mode::Application);
    EXPECT_EQ(logic.getDeviceInfo().installedVersion, "0.3.1");   // still connected
}

TEST_F(LogicTest, DeviceThatStaysAwayFailsTheSwitchAndRetryFindsItOnceBack)
{
    usbsim::MeridanFaults faults;
    // The device never comes back after the detach, so the switch runs out of attempts and the
    // logic loses its connection.
    faults.afterDetach.never = true;
    auto device = plug(tolerantDevice(), faults);
    ASSERT_TRUE(logic.connectInNormalMode());

    EXPECT_FALSE(logic.resetIntoUpdateMode());
    // 2.5 s after the disconnect, then fifteen attempts a second apart.
    EXPECT_GE(now(), 17500ms);
    EXPECT_FALSE(logic.getDeviceInfo().updateAvailable);   // not connected any more

    // The user power-cycles the device into DFU mode and retries: the logic
    // looks for the identity it read at the last connect, without a detach.
    device->plugIn(MeridanR7G2::Mode::Dfu);
    device->clearLog();
    EXPECT_TRUE(logic.connectInUpdateMode());
    EXPECT_EQ(requestsOf(*device, dfu::detach, dfu::hostToDevice).size(), 0u);
    EXPECT_EQ(logic.getDeviceInfo().productID, 0x1542);
}

TEST_F(LogicTest, DeviceBackWithoutDfuInterfaceIsNoUsableSwitch)
{
    usbsim::MeridanFaults faults;
    // The device comes back without its DFU interface, which neither the switch nor a later
    // connectInUpdateMode accepts.
    faults.afterDetach.withoutDfuInterface = true;
    plug(tolerantDevice(), faults);
    ASSERT_TRUE(logic.connectInNormalMode());

    EXPECT_FALSE(logic.resetIntoUpdateMode());
    EXPECT_FALSE(logic.connectInUpdateMode());
}

TEST_F(LogicTest, DeviceBackWithAnotherSerialNumberIsNotTaken)
{
    usbsim::MeridanFaults faults;
    // A device that returns under another serial number is not taken as the one that was detached,
    // so the switch fails.
    faults.afterDetach.serialNumber = "R7G2-999999";
    plug(tolerantDevice(), faults);
    ASSERT_TRUE(logic.connectInNormalMode());

    EXPECT_FALSE(logic.resetIntoUpdateMode());
}

TEST_F(LogicTest, UpdateRefusedUnlessConnectedInDfuModeStartsNoWorker)
{
    // 42 is a sentinel. A refused update must overwrite it with -1 and start no worker, both with
    // no device and with a device in application mode.
    std::atomic<std::int32_t> result{42};
    EXPECT_FALSE(logic.performUpdate(result));   // no device at all
    EXPECT_EQ(result.load(), -1);

    auto device = plug();
    ASSERT_TRUE(logic.connectInNormalMode());
    result = 42;
    EXPECT_FALSE(logic.performUpdate(result));   // application mode
    EXPECT_EQ(result.load(), -1);
    EXPECT_FALSE(logic.isUpdateRunning());
    EXPECT_TRUE(requestsOf(*device, dfu::dnload, dfu::hostToDevice).empty());
}

TEST_F(LogicTest, WorkerBodyWithoutDfuDeviceStoresMinusOneAtOnce)
{
    auto device = plug();
    ASSERT_TRUE(logic.connectInNormalMode());
    device->clearLog();

    std::atomic<std::int32_t> result{0};
    // Calls the worker's body directly on this thread. With the device in application mode it
    // stores -1 before any request or pause.
    logic.flashFirmwares(result);
    EXPECT_EQ(result.load(), -1);
    EXPECT_TRUE(device->requests().empty());   // no request
    EXPECT_EQ(now(), 0ms);                     // and no pause
}

TEST_F(LogicTest, CloseRequestAndRunningQueryBeforeAnyUpdateReturnAtOnce)
{
    // The 250 ms real-time limit shows that neither call waits for a worker when none was ever
    // started.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(logic.isUpdateRunning());
    logic.applicationCloseRequest();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
}

} // namespace
} // namespace mr7g2test
