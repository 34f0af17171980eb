// reconnectInDFUMode on the virtual clock: when it scans, for what, and
// which device it takes.
#include "dfu_test_support.h"

#include <qxplatform/testing.h>

namespace dfutest {
namespace {

using Answer = ScriptedDFUDevice::Answer;

// The tests count each IOServiceMatching call as one scan of the bus.
std::size_t countScans() { return qxplatform::testing::callCount("IOServiceMatching"); }

// Times at which the device's serial number was read: each scan that
// reports the device reads its identity once.
std::vector<milliseconds> serialReads(const ScriptedDFUDevice& d)
{
    // Only a standard GET_DESCRIPTOR with wValue 0x0303 counts: string descriptor index 3, which
    // the scripted device descriptor names as the serial number.
    std::vector<milliseconds> out;
    for (const auto& s : d.log)
        if (s.setup.bmRequestType == 0x80 && s.setup.bRequest == 0x06 && s.setup.wValue == 0x0303)
            out.push_back(s.at);
    return out;
}

class DFUReconnect : public DFUFixture {
protected:
    // Built but not plugged. kept_ holds every device built here until the fixture ends.
    std::shared_ptr<ScriptedDFUDevice> dfuMode(std::string serial = "R7G2-000123", std::uint16_t pid = 0x1542)
    {
        auto d = std::make_shared<ScriptedDFUDevice>();
        d->pid = pid;
        d->serial = std::move(serial);
        d->config = dfuConfiguration(2, 0x0B, 1000, 512);
        kept_.push_back(d);
        return d;
    }

    // The device in application mode, connected; it leaves the bus at once
    // when asked into DFU mode and comes back as `back` after `after`.
    std::shared_ptr<ScriptedDFUDevice> connectedAppMode(std::shared_ptr<ScriptedDFUDevice> back,
                                                        milliseconds after, std::uint16_t pid = 0x1540)
    {
        auto a = plugAndConnect(pid, dfuConfiguration(1, 0x0B, 1000, 512));
        // The hook lives inside `a`, so capturing `a` strongly would make the device own itself;
        // the weak pointer avoids that cycle.
        std::weak_ptr<ScriptedDFUDevice> weak = a;
        a->hook = [weak, back, after](const Seen& s) -> std::optional<Answer> {
            // Type 0x21 with bRequest 0x00 is DFU_DETACH, which the 0x0B attributes select. A
            // vendor reset request would not trigger the unplug.
            if (s.setup.bmRequestType == 0x21 && s.setup.bRequest == 0x00) {
                // The unplug is scheduled rather than done at once, so the detach request itself
                // still completes successfully.
                usbsim::Clock::schedule(milliseconds(0), [weak] {
                    if (auto self = weak.lock())
                        usbsim::Bus::instance().unplug(self);
                });
                if (back)
                    usbsim::Clock::schedule(after, [back] { usbsim::Bus::instance().plug(back); });
            }
            // No answer of its own: the scripted device accepts the request as usual.
            return std::nullopt;
        };
        return a;
    }

    std::vector<std::shared_ptr<ScriptedDFUDevice>> kept_;
};

// Already in DFU mode: no sleep, no scan, and the same OS handle.
TEST_F(DFUReconnect, AlreadyInDFUModeReturnsAtOnce)
{
    plugAndConnect(0x1542, dfuConfiguration(2, 0x0B, 1000, 512));
    const auto handle = device->osHandle;
    qxplatform::testing::resetCallCounts();
    EXPECT_TRUE(device->reconnectInDFUMode());
    EXPECT_EQ(slept(), milliseconds(0));
    EXPECT_EQ(countScans(), 0u);
    EXPECT_EQ(device->osHandle, handle);
}

// Scans come 3500 ms after the detach and then every 1000 ms. The device returning at 5000 ms is
// first seen by the third scan, at 5500 ms.
TEST_F(DFUReconnect, DeviceBackForTheThirdScanIsConnectedAfterFiveAndAHalfSeconds)
{
    auto back = dfuMode();
    connectedAppMode(back, milliseconds(5000));
    // Another device in DFU mode, with another serial number, is there all along;
    // its serial number is read once per scan.
    auto other = plug(0x1542, dfuConfiguration(2, 0x0B, 1000, 512), "R7G2-000999");
    // Cleared so that only serial reads made during the reconnect are counted.
    other->log.clear();
    qxplatform::testing::resetCallCounts();

    const milliseconds start = now();
    ASSERT_TRUE(device->sendDFUDetach());
    ASSERT_TRUE(device->reconnectInDFUMode());
    EXPECT_EQ(now() - start, milliseconds(5500));
    EXPECT_EQ(countScans(), 3u);
    auto reads = serialReads(*other);
    for (auto& r : reads)
        r -= start;
    EXPECT_EQ(reads, (std::vector<milliseconds>{milliseconds(3500), milliseconds(4500), milliseconds(5500)}));
    EXPECT_TRUE(device->connected);
    EXPECT_EQ(device->mode, DFUDevice::DFU);
    EXPECT_EQ(device->wTransferSize, 512);
    EXPECT_EQ(device->info.productID, 0x1542);
    // The handle must belong to `back`, not to `other`, which has the same product ID but another
    // serial number.
    EXPECT_EQ(qxplatform::testing::serviceAttachment(device->osHandle),
              usbsim::Bus::instance().attachmentOf(back.get())->id);
}

// Without a connection, the first scan comes at 1000 ms instead of 3500 ms. The device plugged at
// 500 ms is found there, and all the elapsed time is sleep.
TEST_F(DFUReconnect, NotConnectedSkipsTheDisconnectAndTheSettlingWait)
{
    plugAndConnect(0x1540, dfuConfiguration(1, 0x0B, 1000, 512));
    device->disconnect();
    usbsim::Bus::instance().unplugAll();
    auto back = dfuMode();
    usbsim::Clock::schedule(milliseconds(500), [back] { usbsim::Bus::instance().plug(back); });
    const milliseconds start = now();
    ASSERT_TRUE(device->reconnectInDFUMode());
    EXPECT_EQ(now() - start, milliseconds(1000));
    EXPECT_EQ(slept(), milliseconds(1000));
    EXPECT_EQ(device->mode, DFUDevice::DFU);
}

// 15 scans take 17,500 ms: the first at 3500 ms, then 14 more at 1000 ms intervals.
TEST_F(DFUReconnect, NoDeviceBackGivesFalseAfterFifteenAttempts)
{
    // Back with another serial number only.
    connectedAppMode(dfuMode("R7G2-000999"), milliseconds(1000));
    qxplatform::testing::resetCallCounts();
    const milliseconds start = now();
    ASSERT_TRUE(device->sendDFUDetach());
    EXPECT_FALSE(device->reconnectInDFUMode());
    EXPECT_EQ(now() - start, milliseconds(17'500));
    EXPECT_EQ(countScans(), 15u);
    EXPECT_FALSE(device->connected);
    // The identity survives for a retry.
    EXPECT_EQ(device->info.serialNumber, "R7G2-000123");
    EXPECT_EQ(device->info.productID, 0x1540);
}

// Replacing the low four bits of 0x1545 with 2 gives 0x1542, the product ID that dfuMode plugs
// back.
TEST_F(DFUReconnect, LowFourBitsAreReplacedAndTheGenericFilterStandsIn)
{
    // 0x1545 has no row in the device table: the maker's generic filter is
    // used with the product ID 0x1542.
    auto back = dfuMode();
    connectedAppMode(back, milliseconds(1000), 0x1545);
    ASSERT_TRUE(device->sendDFUDetach());
    ASSERT_TRUE(device->reconnectInDFUMode());
    EXPECT_EQ(device->info.productID, 0x1542);
    EXPECT_EQ(device->mode, DFUDevice::DFU);
}

// Never connected, so there is no serial number to match. The first scan at 1000 ms takes the
// first device of product 0x0002 on the bus.
TEST_F(DFUReconnect, IdentityNeverReadTakesTheFirstDeviceOfProductTwo)
{
    auto first = dfuMode("FIRST", 0x0002);
    auto second = dfuMode("SECOND", 0x0002);
    usbsim::Bus::instance().plug(first);
    usbsim::Bus::instance().plug(second);
    ASSERT_TRUE(device->reconnectInDFUMode());
    EXPECT_EQ(device->info.serialNumber, "FIRST");
    EXPECT_EQ(now(), milliseconds(1000));
}

// The second device differs only in transfer size 64, so a transfer size of 512 confirms the first
// one was taken. The app device leaves and nothing replaces it; the two copies arrive at 100 ms.
TEST_F(DFUReconnect, OfTwoDevicesWithTheSameSerialNumberTheFirstIsTaken)
{
    auto first = dfuMode();
    auto second = dfuMode();
    second->config = dfuConfiguration(2, 0x0B, 1000, 64);
    connectedAppMode(nullptr, milliseconds(0));
    usbsim::Clock::schedule(milliseconds(100), [first, second] {
        usbsim::Bus::instance().plug(first);
        usbsim::Bus::instance().plug(second);
    });
    ASSERT_TRUE(device->sendDFUDetach());
    ASSERT_TRUE(device->reconnectInDFUMode());
    EXPECT_EQ(qxplatform::testing::serviceAttachment(device->osHandle),
              usbsim::Bus::instance().attachmentOf(first.get())->id);
    EXPECT_EQ(device->wTransferSize, 512);
}

// The reconnect counts as success even though the returning device has no DFU interface, leaving
// mode None and transfer size 0.
TEST_F(DFUReconnect, DeviceBackWithoutDFUInterfaceIsConnectedWithTransferSizeZero)
{
    auto back = dfuMode();
    back->config = configuration({interfaceDescriptor(0, 0, 0, 0x03, 0x00)});
    connectedAppMode(back, milliseconds(1000));
    ASSERT_TRUE(device->sendDFUDetach());
    EXPECT_TRUE(device->reconnectInDFUMode());
    EXPECT_TRUE(device->connected);
    EXPECT_EQ(device->mode, DFUDevice::None);
    EXPECT_EQ(device->wTransferSize, 0);
}

} // namespace
} // namespace dfutest
