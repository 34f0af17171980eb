// Host CPU cost of a whole download: writeImage of a 357,632-byte image to a
// virtual device in DFU mode that never asks the host to wait (poll time-out
// 0, no busy answers), on the virtual clock. "per_block" is the CPU time of
// one iteration divided by the blocks it sends (the data blocks and the
// zero-length one).
//
// BM_WriteImage talks to the virtual Meridan R7 G2, whose own work (keeping
// the image, logging every request, checking the CRC of the whole image when
// it manifests) runs on the same thread and is counted too. BM_WriteImageHost
// talks to a device that only answers, so what it measures is the host: the
// device library and the platform stand-in beneath it. BM_MeridanImageCheck
// is the model's per-image check alone, for comparison.
#include "hwio/DFUDevice.h"
#include "tests/hwio/dfu_connect.h"

#include "usbsim/bus.h"
#include "usbsim/clock.h"
#include "usbsim/firmware_image.h"
#include "usbsim/meridan_r7g2.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t imageSize = 357632;

// Answers a download and nothing else: every block is taken at once and the
// device is idle again after the zero-length block.
class AnsweringDevice : public usbsim::VirtualDevice {
public:
    explicit AnsweringDevice(std::uint16_t transferSize)
        : config_{9,    0x02, 27,   0,    1, 1, 0, 0x80, 50,   // configuration
                  9,    0x04, 0,    0,    0, 0xFE, 0x01, 0x02, 0,   // DFU interface, DFU mode
                  9,    0x21, 0x05, 0xE8, 0x03, static_cast<std::uint8_t>(transferSize),
                  static_cast<std::uint8_t>(transferSize >> 8), 0x10, 0x01}
    {
    }
    std::uint16_t vendorId() const override { return 0xF1A7; }
    std::uint16_t productId() const override { return 0x1542; }
    std::uint16_t releaseNumber() const override { return 0x0031; }
    std::vector<std::uint8_t> configurationDescriptor() const override { return config_; }
    std::int32_t controlRequest(const usbsim::Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                std::uint32_t) override
    {
        if (setup.bmRequestType == 0x21 && setup.bRequest == 0x01) {
            state_ = setup.wLength == 0 ? 2 : 5;
            lenDone = setup.wLength;
            return 0;
        }
        if (setup.bmRequestType == 0xA1 && setup.bRequest == 0x03 && setup.wLength >= 6) {
            const std::uint8_t answer[6] = {0, 0, 0, 0, state_, 0};
            std::copy(answer, answer + 6, data);
            lenDone = 6;
            return 0;
        }
        if (setup.bmRequestType == 0xA1 && setup.bRequest == 0x05 && setup.wLength >= 1) {
            data[0] = state_;
            lenDone = 1;
            return 0;
        }
        if (setup.bmRequestType == 0x80 && setup.bRequest == 0x06 && (setup.wValue >> 8) == 1) {
            const std::uint8_t descriptor[18] = {18, 1, 0, 2, 0, 0, 0, 64, 0xA7, 0xF1, 0x42, 0x15, 0x31, 0, 0, 0, 0, 1};
            const std::size_t n = std::min<std::size_t>(18, setup.wLength);
            std::copy(descriptor, descriptor + n, data);
            lenDone = static_cast<std::uint32_t>(n);
            return 0;
        }
        return usbsim::ioreturn::pipeStalled;
    }

private:
    std::vector<std::uint8_t> config_;
    std::uint8_t state_ = 2;
};

// Connects to the plugged device in DFU mode and downloads the whole image
// once per iteration. betweenIterations, when given, runs outside the timing.
void downloadRepeatedly(benchmark::State& state, std::uint16_t pid, std::uint16_t transferSize,
                        const std::function<void()>& betweenIterations)
{
    QX::HWIO::DFUDevice device;
    dfutest::connectByScan(device, 0xF1A7, pid);
    if (!device.connected || device.mode != QX::HWIO::DFUDevice::DFU) {
        state.SkipWithError("device not connected in DFU mode");
        return;
    }
    const std::vector<std::uint8_t> image = usbsim::makeFirmwareImage(0x0032, imageSize);
    const double blocks = static_cast<double>((imageSize + transferSize - 1) / transferSize + 1);

    for (auto _ : state) {
        QX::HWIO::DFU::GetStatus result;
        if (!device.writeImage(image.data(), static_cast<unsigned>(image.size()), result)) {
            state.SkipWithError("writeImage failed");
            break;
        }
        if (betweenIterations) {
            state.PauseTiming();
            betweenIterations();
            state.ResumeTiming();
        }
    }
    state.counters["blocks"] = blocks;
    state.counters["per_block"] =
        benchmark::Counter(blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    device.disconnect();
}

void BM_WriteImage(benchmark::State& state)
{
    const auto transferSize = static_cast<std::uint16_t>(state.range(0));
    usbsim::Clock::useVirtual();
    usbsim::Bus::instance().unplugAll();

    usbsim::MeridanSettings settings;
    settings.initialMode = usbsim::MeridanSettings::Mode::Dfu;
    settings.transferSize = transferSize;
    settings.pollTimeoutMs = 0;
    settings.busyAnswersPerBlock = 0;
    auto meridan = usbsim::MeridanR7G2::create(settings);
    usbsim::Bus::instance().plug(meridan);

    downloadRepeatedly(state, settings.dfuProductId(), transferSize, [&] { meridan->clearLog(); });

    usbsim::Bus::instance().unplugAll();
    usbsim::Clock::useVirtual();
    usbsim::Clock::useReal();
}

void BM_WriteImageHost(benchmark::State& state)
{
    const auto transferSize = static_cast<std::uint16_t>(state.range(0));
    usbsim::Clock::useVirtual();
    usbsim::Bus::instance().unplugAll();
    usbsim::Bus::instance().plug(std::make_shared<AnsweringDevice>(transferSize));

    downloadRepeatedly(state, 0x1542, transferSize, {});

    usbsim::Bus::instance().unplugAll();
    usbsim::Clock::useReal();
}

void BM_MeridanImageCheck(benchmark::State& state)
{
    const std::vector<std::uint8_t> image = usbsim::makeFirmwareImage(0x0032, imageSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(usbsim::validFirmwareRevision(image));
}

BENCHMARK(BM_WriteImage)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteImageHost)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeridanImageCheck)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
