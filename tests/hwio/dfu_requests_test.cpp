// The single DFU and vendor requests: what goes on the wire, and how a
// failed request is reported.
#include "dfu_test_support.h"

#include <qxplatform/testing.h>

#include <functional>

namespace dfutest {
namespace {

class DFURequests : public DFUFixture {};

// One row per request: the mode and attributes the device reports, the call to make, and the
// bRequest and wValue expected on the wire.
struct WireCase {
    const char* name;
    std::uint8_t protocol;      // 1 application mode, 2 DFU mode
    // Bit 0x08 (will detach) chooses between DFU_DETACH and the vendor reset requests.
    std::uint8_t attributes;
    std::function<bool(DFUDevice&)> operation;
    std::uint8_t bRequest;
    std::uint16_t wValue;
};

TEST_F(DFURequests, DetachAbortAndReturnFollowTheRequestTable)
{
    // With bit 0x08 set, detach and return send DFU_DETACH with wValue 1000, the detach time-out
    // from the descriptor. Without it, they send vendor request 0xF2 or 0xF3 with wValue 0.
    const WireCase cases[] = {
        {"detach, will detach", 1, 0x08, &DFUDevice::sendDFUDetach, 0x00, 1000},
        {"detach, no will-detach bit: vendor reset into DFU", 1, 0x07, &DFUDevice::sendDFUDetach, 0xF2, 0},
        {"abort", 2, 0x0B, &DFUDevice::sendDFUAbort, 0x06, 0},
        {"return, will detach", 2, 0x0F, &DFUDevice::returnToAPPMode, 0x00, 1000},
        {"return, no will-detach bit: vendor reset from DFU", 2, 0x04, &DFUDevice::returnToAPPMode, 0xF3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        auto d = plugAndConnect(0x1542, dfuConfiguration(c.protocol, c.attributes, 1000, 512, 4));
        // Cleared after connecting, so the log holds only the request under test.
        d->log.clear();
        EXPECT_TRUE(c.operation(*device));
        ASSERT_EQ(d->log.size(), 1u);
        const auto& seen = d->log[0];
        // Every request is class-and-interface, host to device, carries no data, has a 5000 ms
        // time-out, and uses wIndex 4, the interface number from the configuration.
        EXPECT_EQ(seen.setup.bmRequestType, 0x21);
        EXPECT_EQ(seen.setup.bRequest, c.bRequest);
        EXPECT_EQ(seen.setup.wValue, c.wValue);
        EXPECT_EQ(seen.setup.wIndex, 4);
        EXPECT_EQ(seen.setup.wLength, 0);
        EXPECT_EQ(seen.timeoutMs, 5000u);
    }
}

// Protocol 1 means application mode is already reached, so nothing goes on the wire and the call
// reports success.
TEST_F(DFURequests, ReturnToApplicationModeSendsNothingWhenThereAlready)
{
    auto d = plugAndConnect(0x1540, dfuConfiguration(1, 0x0B, 1000, 512));
    d->log.clear();
    EXPECT_TRUE(device->returnToAPPMode());
    EXPECT_TRUE(d->log.empty());
}

// With 0x00 attributes, return and detach use the vendor resets, which is why their trace names
// are the XMOS ones. No request reaches the device, each failure is traced in call order, and the
// status record keeps its 0x55.
TEST_F(DFURequests, RequestsOnADisconnectedDeviceFailAndAreTraced)
{
    auto d = plugAndConnect(0x1540, dfuConfiguration(1, 0x00, 1000, 512));
    device->disconnect();
    d->log.clear();
    qxplatform::testing::LogCapture capture;
    EXPECT_FALSE(device->returnToAPPMode());   // not connected: sent anyway
    EXPECT_FALSE(device->sendDFUDetach());
    EXPECT_FALSE(device->sendDFUAbort());
    QX::HWIO::DFU::GetStatus status;
    status.bStatus = 0x55;
    EXPECT_FALSE(device->getDFUStatus(status));
    EXPECT_EQ(status.bStatus, 0x55);
    EXPECT_TRUE(d->log.empty());
    EXPECT_EQ(traces(capture),
              (std::vector<std::pair<int, std::string>>{
                  errorTrace("DFUDevice: XMOS_DFU_RESETFROMDFU failed with status 0xbadbabe (device not connected)\n"),
                  errorTrace("DFUDevice: XMOS_DFU_RESETINTODFU failed with status 0xbadbabe (device not connected)\n"),
                  errorTrace("DFUDevice: DFU_ABORT failed with status 0xbadbabe (device not connected)\n"),
                  errorTrace("DFUDevice: DFU_GETSTATUS failed with status 0xbadbabe (device not connected)\n"),
              }));
}

// The poll time-out is three little-endian bytes: 0x56, 0x34, 0x12 read as 0x123456. wIndex 2 is
// the interface number from the configuration.
TEST_F(DFURequests, GetStatusReadsSixBytesAndRefusesAShortAnswer)
{
    auto d = plugAndConnect(0x1542, dfuConfiguration(2, 0x0B, 1000, 512, 2));
    d->statusScript = {
        Bytes{0x00, 0x56, 0x34, 0x12, 0x05, 0x09},   // poll time-out 0x123456
        Bytes{0x00, 0x10, 0x00, 0x00, 0x05},         // five bytes only
    };
    d->log.clear();
    qxplatform::testing::LogCapture capture;

    QX::HWIO::DFU::GetStatus status;
    ASSERT_TRUE(device->getDFUStatus(status));
    EXPECT_EQ(status.bStatus, 0);
    EXPECT_EQ(status.pollTimeout(), 0x123456u);
    EXPECT_EQ(status.bState, 5);
    EXPECT_EQ(status.iString, 9);
    ASSERT_EQ(d->log.size(), 1u);
    EXPECT_EQ(d->log[0].setup.bmRequestType, 0xA1);
    EXPECT_EQ(d->log[0].setup.bRequest, 0x03);
    EXPECT_EQ(d->log[0].setup.wValue, 0);
    EXPECT_EQ(d->log[0].setup.wIndex, 2);
    EXPECT_EQ(d->log[0].setup.wLength, 6);
    EXPECT_EQ(d->log[0].timeoutMs, 5000u);

    // A short answer is a failed request; the caller's record stays whole.
    EXPECT_FALSE(device->getDFUStatus(status));
    EXPECT_EQ(status.pollTimeout(), 0x123456u);

    // A stalled pipe.
    d->hook = [](const Seen&) -> std::optional<ScriptedDFUDevice::Answer> {
        return ScriptedDFUDevice::Answer{usbsim::ioreturn::pipeStalled, {}};
    };
    EXPECT_FALSE(device->getDFUStatus(status));
    EXPECT_EQ(traces(capture),
              (std::vector<std::pair<int, std::string>>{
                  errorTrace("DFUDevice: DFU_GETSTATUS failed with status 0x0 (success)\n"),
                  errorTrace("DFUDevice: DFU_GETSTATUS failed with status 0xe000404f (Pipe has stalled)\n"),
              }));
}

} // namespace
} // namespace dfutest
