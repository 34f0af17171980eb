// Fuzzes a whole download: a scripted DFU device on the simulated bus answers
// DFU_GETSTATUS and DFU_GETSTATE from the input, on the virtual clock, while
// writeImage runs to its end. Whatever the device answers, the call must
// return (the clock bounds every wait), report success only with status OK,
// and leave no platform object behind.
//
// Input layout:
//   byte 0  bmAttributes of the functional descriptor; bit 7: a device that is
//           not tolerant comes back after its reset, bits 4-6 the delay in
//           tens of seconds
//   byte 1  wTransferSize: 0, 1..254, or 8192 for 255
//   byte 2  image size / 3
//   byte 3  wDetachTimeOut
//   then    one byte per GETSTATUS: bit 7 a failed request (bit 6 too: a short
//           answer, else a stall), bit 4 a non-zero bStatus, bits 5-6 the poll
//           time-out (0, 10 ms, 1000 ms, 0xFFFFFF), bits 0-3 the state;
//           one byte per GETSTATE: 0xFF a stall, else the state (low nibble)
//   The device stalls every such request once the input is used up.
#include "hwio/DFUDevice.h"
#include "hwio/dfu_connect.h"
#include "hwio/dfu_scripted_device.h"
#include "hwio/usbdevice_object_counts.h"

#include <qxplatform/testing.h>

#include "usbsim/bus.h"
#include "usbsim/clock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using dfutest::Bytes;
using dfutest::ScriptedDFUDevice;
using dfutest::Seen;
using Answer = ScriptedDFUDevice::Answer;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::optional<std::uint8_t> next()
    {
        if (at_ >= size_)
            return std::nullopt;
        return data_[at_++];
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::optional<Answer> statusAnswer(Input& in)
{
    const auto b = in.next();
    if (!b)
        return Answer{usbsim::ioreturn::pipeStalled, {}};
    if (*b & 0x80) {
        if (*b & 0x40)
            return Answer{usbsim::ioreturn::success, Bytes(*b % 6, 0)};
        return Answer{usbsim::ioreturn::pipeStalled, {}};
    }
    static constexpr std::uint32_t polls[] = {0, 10, 1000, 0xFFFFFF};
    const std::uint8_t bStatus = (*b & 0x10) ? 0x0E : 0x00;
    return Answer{usbsim::ioreturn::success, dfutest::statusAnswer(bStatus, polls[(*b >> 5) & 3], *b & 0x0F)};
}

std::optional<Answer> stateAnswer(Input& in)
{
    const auto b = in.next();
    if (!b || *b == 0xFF)
        return Answer{usbsim::ioreturn::pipeStalled, {}};
    return Answer{usbsim::ioreturn::success, Bytes{static_cast<std::uint8_t>(*b & 0x0F)}};
}

void run(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t attributes = data[0];
    const std::uint16_t transferSize = data[1] == 255 ? 8192 : data[1];
    const unsigned imageSize = data[2] * 3u;
    const std::uint16_t detachTimeOut = data[3];
    auto in = std::make_shared<Input>(data + 4, size - 4);

    auto dfu = std::make_shared<ScriptedDFUDevice>();
    dfu->config = dfutest::dfuConfiguration(2, attributes & 0x0F, detachTimeOut, transferSize);
    std::shared_ptr<ScriptedDFUDevice> back;
    if (attributes & 0x80) {
        back = std::make_shared<ScriptedDFUDevice>();
        back->pid = 0x1540;
        back->config = dfutest::dfuConfiguration(1, 0, 0, 64);
    }
    std::weak_ptr<ScriptedDFUDevice> weak = dfu;
    const std::chrono::milliseconds delay(((attributes >> 4) & 7) * 10'000);
    dfu->hook = [in, weak, back, delay](const Seen& s) -> std::optional<Answer> {
        if (s.setup.bmRequestType != 0xA1)
            return std::nullopt;
        if (s.setup.bRequest == 0x03)
            return statusAnswer(*in);
        if (s.setup.bRequest == 0x05) {
            if (back) {
                usbsim::Clock::schedule(std::chrono::milliseconds(0), [weak] {
                    if (auto self = weak.lock())
                        usbsim::Bus::instance().unplug(self);
                });
                usbsim::Clock::schedule(delay, [back] { usbsim::Bus::instance().plug(back); });
            }
            return stateAnswer(*in);
        }
        return std::nullopt;
    };
    usbsim::Bus::instance().plug(dfu);

    QX::HWIO::DFUDevice device;
    dfutest::connectByScan(device, 0xF1A7, 0x1542);
    const Bytes image = dfutest::testImage(imageSize);
    QX::HWIO::DFU::GetStatus result;
    const bool ok = device.writeImage(image.empty() ? nullptr : image.data(), imageSize, result);
    if (ok && result.bStatus != 0)
        std::abort();
    if (!ok && dfu->received.size() > image.size())
        std::abort();
    device.sendDFUAbort();
    device.returnToAPPMode();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    usbsim::Clock::useVirtual();
    usbsim::Bus::instance().unplugAll();
    hwiotest::abortOnObjectsLeft([&] {
        run(data, size);
        usbsim::Bus::instance().unplugAll();
        usbsim::Clock::useVirtual();
    });
    return 0;
}
