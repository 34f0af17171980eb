// Host CPU cost of a whole download: writeImage of a 357,632-byte image to a
// virtual Meridan R7 G2 in DFU mode that never asks the host to wait (poll
// time-out 0, no busy answers), on the virtual clock, so that only the host's
// own work and the simulated transfers are measured. "per_block" is the CPU
// time of one iteration divided by the blocks it sends (the data blocks and
// the zero-length one); it should not grow with the image or the block count.
#include "hwio/DFUDevice.h"
#include "hwio/USBDeviceFactory.h"
#include "hwio/USBDeviceFilter.h"

#include "usbsim/bus.h"
#include "usbsim/clock.h"
#include "usbsim/firmware_image.h"
#include "usbsim/meridan_r7g2.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t imageSize = 357632;

bool connectInDFUMode(QX::HWIO::DFUDevice& device, std::uint16_t pid)
{
    const QX::HWIO::USBDeviceFilter filter(QX::HWIO::eUSBDeviceType::DFU, 0xF1A7, pid, "qxdfu-guid-magic",
                                           "IOUSBDevice");
    QX::HWIO::USBDeviceFactory factory;
    factory.setCallbacks([&](const QX::HWIO::USBDeviceOSHandle& h,
                             const QX::HWIO::USBDeviceFilter&) { device.connect(h); },
                         {});
    factory.initWithDeviceFilter(filter, false);
    factory.deInit();
    return device.connected && device.mode == QX::HWIO::DFUDevice::DFU;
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

    QX::HWIO::DFUDevice device;
    if (!connectInDFUMode(device, settings.dfuProductId())) {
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
        state.PauseTiming();
        meridan->clearLog();
        state.ResumeTiming();
    }
    state.counters["blocks"] = blocks;
    state.counters["per_block"] =
        benchmark::Counter(blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    device.disconnect();
    usbsim::Bus::instance().unplugAll();
    usbsim::Clock::useVirtual();
    usbsim::Clock::useReal();
}

BENCHMARK(BM_WriteImage)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
