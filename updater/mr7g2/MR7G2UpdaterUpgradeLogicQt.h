#pragma once
// The upgrade logic of the Meridan R7 G2: finds the device with one-shot
// scans, switches it into DFU mode and downloads the firmware image compiled
// into the updater on a worker thread of its own, which returns the device to
// application mode and stores a result code as its very last step.
//
// Threads: every operation but flashFirmwares runs on the GUI thread. From
// performUpdate until the worker has stored a non-zero result the GUI thread
// leaves `device` alone; the release store of that result hands the device
// back. The logic takes no lock of its own; the device's recursive mutex
// serialises its requests.
#include "hwio/DFUDevice.h"
#include "updater/UpdaterUpgradeLogic.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <string>

namespace QX {

namespace HWIO {
struct USBDeviceOSHandle;
struct USBDeviceFilter;
} // namespace HWIO

class MR7G2UpdaterUpgradeLogicQt : public UpdaterUpgradeLogic {
public:
    // Revision of the image compiled into the updater (shown as 0.3.2). Kept
    // beside the image as a build constant; nothing reads it out of the image.
    static constexpr std::uint16_t newestFirmwareRevision = 0x0032;
    // Where the device picture lives, relative to the resource folder.
    static constexpr const char* deviceImagePath = "MR7G2/pictures/device.png";

    MR7G2UpdaterUpgradeLogicQt() = default;
    // Waits for a worker that still runs (only when applicationCloseRequest
    // was not called), then releases the device without sending it anything.
    ~MR7G2UpdaterUpgradeLogicQt() override;

    MR7G2UpdaterUpgradeLogicQt(const MR7G2UpdaterUpgradeLogicQt&) = delete;
    MR7G2UpdaterUpgradeLogicQt& operator=(const MR7G2UpdaterUpgradeLogicQt&) = delete;

    bool connectInNormalMode() override;
    bool resetIntoUpdateMode() override;
    bool connectInUpdateMode() override;
    bool performUpdate(std::atomic<std::int32_t>& updateResult) override;
    DeviceInfo getDeviceInfo() override;
    bool isUpdateRunning() override;
    void applicationCloseRequest() override;

    // Found callback of the logic's scans: connects `device` to the reported
    // device. With several matching devices the last report decides.
    void onDeviceFound(const HWIO::USBDeviceOSHandle& handle, const HWIO::USBDeviceFilter& filter);
    // Body of the update worker. Stores 1, -1 or -2 into updateResult as its last
    // action; ends without storing anything when interrupted in its pause.
    void flashFirmwares(std::atomic<std::int32_t>& updateResult);

    // "major.minor.patch" from bits 8-15, 4-7 and 0-3 of a revision.
    static std::string formatFirmwareRevision(unsigned revision);

private:
    HWIO::DFUDevice device;
    boost::thread worker;   // empty until the first update; then the last worker started
};

} // namespace QX
