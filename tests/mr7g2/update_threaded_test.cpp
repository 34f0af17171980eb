// The update worker: a whole download to the virtual device, a failed one,
// and the stop request at shutdown, during the download and during the pause.
// On the virtual clock; the only real waits are the logic's own 500 ms waits
// for the worker.
#include "mr7g2_fixture.h"

#include "updater/mr7g2/MR7G2UpdaterUpgradeLogicQt.h"
#include "usbsim/bus.h"
#include "usbsim/clock.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using QX::MR7G2UpdaterUpgradeLogicQt;
using usbsim::MeridanR7G2;
namespace dfu = usbsim::dfu;

namespace mr7g2test {
namespace {

// Holds the calling thread (the worker) until its interruption has been
// requested. A real-time limit keeps a broken test from hanging.
void holdUntilInterruptionRequested(std::atomic<bool>& held)
{
    held = true;
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!boost::this_thread::interruption_requested() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
}

class UpdateTest : public VirtualBusTest {
protected:
    // Connects the device and switches it into DFU mode, as the controller does
    // on UPDATE; the request log then holds only the update's own requests.
    void switchIntoDfuMode(MR7G2UpdaterUpgradeLogicQt& logic, MeridanR7G2& device)
    {
        ASSERT_TRUE(logic.connectInNormalMode());
        ASSERT_TRUE(logic.resetIntoUpdateMode());
        device.clearLog();
    }

    static void waitForWorker(MR7G2UpdaterUpgradeLogicQt& logic)
    {
        while (logic.isUpdateRunning()) {
        }
    }

    std::atomic<std::int32_t> result{99};
};

struct WholeUpdateCase {
    const char* name;
    usbsim::MeridanSettings settings;
    int returnRequest;   // what sends the device back to application mode; -1: nothing

    friend void PrintTo(const WholeUpdateCase& c, std::ostream* os) { *os << c.name; }
};

class WholeUpdateTest : public UpdateTest, public ::testing::WithParamInterface<WholeUpdateCase> {};

TEST_P(WholeUpdateTest, DeviceHoldsTheImageAndComesBackWithTheNewestRevision)
{
    auto device = plug(GetParam().settings);
    MR7G2UpdaterUpgradeLogicQt logic;
    switchIntoDfuMode(logic, *device);

    ASSERT_TRUE(logic.performUpdate(result));
    waitForWorker(logic);
    EXPECT_EQ(result.load(std::memory_order_acquire), 1);

    EXPECT_EQ(device->receivedImage(), firmwareFile());
    EXPECT_TRUE(device->imageComplete());
    EXPECT_TRUE(device->protocolViolations().empty());
    EXPECT_EQ(requestsOf(*device, dfu::abort, dfu::hostToDevice).size(), 0u);
    const auto back = GetParam().returnRequest;
    if (back >= 0) {
        EXPECT_EQ(requestsOf(*device, static_cast<std::uint8_t>(back), dfu::hostToDevice).size(), 1u);
    } else {   // reconnected in application mode after manifestation: nothing to send
        EXPECT_EQ(requestsOf(*device, dfu::detach, dfu::hostToDevice).size()
                      + requestsOf(*device, dfu::resetFromDfu, dfu::hostToDevice).size(),
                  0u);
    }

    // The result follows the worker's last request by the 5-second pause.
    const auto requests = device->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(now(), requests.back().at + 5000ms);

    // The controller's next poll finds the rebooted device at 0.3.2.
    ASSERT_TRUE(logic.connectInNormalMode());
    const QX::DeviceInfo info = logic.getDeviceInfo();
    EXPECT_EQ(info.productID, 0x1540);
    EXPECT_EQ(info.installedVersion, "0.3.2");
    EXPECT_FALSE(info.updateAvailable);

    // The worker has ended: the next query does not wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(logic.isUpdateRunning());
    logic.applicationCloseRequest();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
}

INSTANTIATE_TEST_SUITE_P(Devices, WholeUpdateTest,
                         ::testing::Values(WholeUpdateCase{"Tolerant", tolerantDevice(), dfu::detach},
                                           WholeUpdateCase{"Resetting", resettingDevice(), -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateTest, FailedDownloadIsAbortedAndTheDeviceSentBackWithItsOldRevision)
{
    auto device = plug(resettingDevice());
    MR7G2UpdaterUpgradeLogicQt logic;
    switchIntoDfuMode(logic, *device);
    // Block 100 is refused.
    device->addFault(usbsim::RequestFault::failWith(dfu::dnload, usbsim::ioreturn::pipeStalled, 101, dfu::hostToDevice));

    ASSERT_TRUE(logic.performUpdate(result));
    waitForWorker(logic);
    EXPECT_EQ(result.load(std::memory_order_acquire), -2);

    // DFU_ABORT right after the refused block, then the reset out of DFU mode.
    const auto requests = device->requests();
    std::size_t failed = requests.size(), abort = requests.size(), reset = requests.size();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& s = requests[i].setup;
        if (s.bRequest == dfu::dnload && requests[i].result != 0 && failed == requests.size())
            failed = i;
        if (s.bRequest == dfu::abort && s.bmRequestType == dfu::hostToDevice)
            abort = i;
        if (s.bRequest == dfu::resetFromDfu && s.bmRequestType == dfu::hostToDevice)
            reset = i;
    }
    ASSERT_LT(failed, requests.size());
    EXPECT_EQ(requests[failed].setup.wValue, 100);
    EXPECT_EQ(abort, failed + 1);
    EXPECT_EQ(reset, abort + 1);
    EXPECT_EQ(reset, requests.size() - 1);
    EXPECT_EQ(now(), requests.back().at + 5000ms);

    // Back in application mode, still at 0.3.1.
    ASSERT_TRUE(logic.connectInNormalMode());
    EXPECT_EQ(logic.getDeviceInfo().productID, 0x1540);
    EXPECT_EQ(logic.getDeviceInfo().installedVersion, "0.3.1");
    EXPECT_EQ(device->installedRevision(), 0x0031);

    // A second run on the same logic takes over from the ended worker.
    ASSERT_TRUE(logic.resetIntoUpdateMode());
    ASSERT_TRUE(logic.performUpdate(result));
    waitForWorker(logic);
    EXPECT_EQ(result.load(std::memory_order_acquire), 1);
    EXPECT_EQ(device->receivedImage(), firmwareFile());
}

TEST_F(UpdateTest, StopRequestDuringTheDownloadLetsItFinishAndSkipsThePause)
{
    auto settings = tolerantDevice();
    settings.busyAnswersPerBlock = 1;   // every block costs one poll time-out of virtual time
    settings.pollTimeoutMs = 10;
    auto device = plug(settings);
    MR7G2UpdaterUpgradeLogicQt logic;
    switchIntoDfuMode(logic, *device);

    // A hundred blocks in, the worker is held until shutdown asks it to stop.
    std::atomic<bool> held{false};
    usbsim::Clock::schedule(1000ms, [&held] { holdUntilInterruptionRequested(held); });

    ASSERT_TRUE(logic.performUpdate(result));
    while (!held)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(device->imageComplete());

    const auto start = std::chrono::steady_clock::now();
    logic.applicationCloseRequest();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);   // the grace period came first

    // The download ran to its end and the device was sent back, but the worker
    // ended at its pause without storing anything.
    EXPECT_EQ(result.load(std::memory_order_acquire), 0);
    EXPECT_EQ(device->receivedImage(), firmwareFile());
    EXPECT_EQ(requestsOf(*device, dfu::detach, dfu::hostToDevice).size(), 1u);
    EXPECT_LT(now(), device->requests().back().at + 5000ms);
    EXPECT_FALSE(logic.isUpdateRunning());
}

TEST_F(UpdateTest, StopRequestDuringThePauseEndsTheWorkerWithoutResult)
{
    auto device = plug(tolerantDevice());
    MR7G2UpdaterUpgradeLogicQt logic;
    switchIntoDfuMode(logic, *device);

    // The device leaves the bus 10 ms after it was sent back to application
    // mode, which is inside the worker's pause: the worker is held there.
    std::atomic<bool> held{false};
    const auto token = usbsim::Bus::instance().addListener([&](const usbsim::Attachment&, bool plugged) {
        if (!plugged && device->imageComplete())
            holdUntilInterruptionRequested(held);
    });

    ASSERT_TRUE(logic.performUpdate(result));
    while (!held)
        std::this_thread::sleep_for(1ms);
    logic.applicationCloseRequest();
    usbsim::Bus::instance().removeListener(token);

    EXPECT_EQ(result.load(std::memory_order_acquire), 0);
    EXPECT_EQ(device->receivedImage(), firmwareFile());
}

TEST_F(UpdateTest, DestroyingTheLogicWaitsForTheWorker)
{
    auto device = plug(tolerantDevice());
    auto logic = std::make_unique<MR7G2UpdaterUpgradeLogicQt>();
    switchIntoDfuMode(*logic, *device);

    // Hold the worker for a moment of real time in the middle of the download.
    usbsim::Clock::schedule(0ms, [] { std::this_thread::sleep_for(200ms); });
    ASSERT_TRUE(logic->performUpdate(result));
    logic.reset();

    EXPECT_EQ(result.load(std::memory_order_acquire), 1);
    EXPECT_EQ(device->receivedImage(), firmwareFile());
}

} // namespace
} // namespace mr7g2test
