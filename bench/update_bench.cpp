// Wall time of one whole update against a virtual Meridan R7 G2, on the real
// clock, next to the floor that the protocol itself imposes.
//
// The floor is measured, not estimated: the same update runs first on the
// virtual clock, where only the mandated waits take time (the 2.5 s and
// one-second steps of the switch into DFU mode, the device's poll time-outs,
// the one-second manifestation polls and the worker's 5-second pause) and
// every request, scan and copy is free. The real run then shows what the
// device library, the stand-in and the thread hand-over add on top.
//
// Usage: update_bench [busy answers per block] [poll time-out ms]
#include "updater/mr7g2/MR7G2UpdaterUpgradeLogicQt.h"
#include "usbsim/bus.h"
#include "usbsim/clock.h"
#include "usbsim/meridan_r7g2.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Ms = std::chrono::duration<double, std::milli>;

struct Phases {
    double switchMs = 0;   // UPDATE: detach and reconnection in DFU mode
    double workerMs = 0;   // download, manifestation, return, pause
    int result = 0;
    bool imageWhole = false;

    double total() const { return switchMs + workerMs; }
};

// One update from a connected device in application mode to the worker's
// result. `clock` reads the clock in force, so the same code measures both runs.
template <typename Clock>
Phases runUpdate(const usbsim::MeridanSettings& settings, Clock clock)
{
    auto device = usbsim::MeridanR7G2::create(settings);
    usbsim::Bus::instance().plug(device);
    Phases phases;
    {
        QX::MR7G2UpdaterUpgradeLogicQt logic;
        std::atomic<std::int32_t> result{0};
        if (!logic.connectInNormalMode()) {
            std::fprintf(stderr, "update_bench: the virtual device was not found\n");
            std::exit(1);
        }
        const double t0 = clock();
        const bool switched = logic.resetIntoUpdateMode();
        const double t1 = clock();
        if (!switched || !logic.performUpdate(result)) {
            std::fprintf(stderr, "update_bench: the device did not enter DFU mode\n");
            std::exit(1);
        }
        // Watch the result the way the controller does, without its timer's
        // 500 ms granularity.
        while (result.load(std::memory_order_acquire) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double t2 = clock();
        logic.applicationCloseRequest();
        phases = {t1 - t0, t2 - t1, result.load(), device->receivedImage().size() == 357632 && device->imageComplete()};
    }
    usbsim::Bus::instance().unplugAll();
    return phases;
}

} // namespace

int main(int argc, char** argv)
{
    usbsim::MeridanSettings settings;   // will detach, manifestation tolerant, 512-byte blocks
    settings.revision = 0x0031;
    settings.busyAnswersPerBlock = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1;
    settings.pollTimeoutMs = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 5;

    // The virtual clock only moves on sleeps: a busy wait for the worker
    // would not move it, and the worker's sleeps move it for everyone.
    usbsim::Clock::useVirtual();
    const Phases floor = runUpdate(settings, [] { return Ms(usbsim::Clock::now()).count(); });

    usbsim::Clock::useReal();
    const auto origin = std::chrono::steady_clock::now();
    const Phases real = runUpdate(settings, [origin] { return Ms(std::chrono::steady_clock::now() - origin).count(); });

    std::printf("whole update of the 357,632-byte image, %u busy answer(s) per block at %u ms\n",
                settings.busyAnswersPerBlock, settings.pollTimeoutMs);
    std::printf("%-28s %12s %12s %8s\n", "phase", "floor ms", "measured ms", "ratio");
    const auto row = [](const char* name, double f, double m) {
        std::printf("%-28s %12.1f %12.1f %8.3f\n", name, f, m, f > 0 ? m / f : 0.0);
    };
    row("switch into DFU mode", floor.switchMs, real.switchMs);
    row("download to result", floor.workerMs, real.workerMs);
    row("whole update", floor.total(), real.total());

    const double ratio = real.total() / floor.total();
    const bool ok = floor.result == 1 && real.result == 1 && floor.imageWhole && real.imageWhole;
    std::printf("results: virtual %d, real %d; image received whole: %s\n", floor.result, real.result,
                ok ? "yes" : "NO");
    std::printf("target: at most 1.05 x floor -> %s (%.3f)\n", ratio <= 1.05 ? "met" : "MISSED", ratio);
    return ok ? 0 : 1;
}
