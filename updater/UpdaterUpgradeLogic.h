#pragma once
// The seam between the device-independent updater (application object,
// controller, QML) and the code that knows one device. The controller reaches
// the device only through these operations.
#include <atomic>
#include <cstdint>

#include "updater/DeviceInfo.h"

namespace QX {

class UpdaterUpgradeLogic {
public:
    // Codes that the update worker writes into the caller's result integer.
    enum UpdateResult : std::int32_t {
        UpdateRunning = 0,      // set before the worker starts; stays until its last step
        UpdateImageWritten = 1, // image downloaded, device sent back to application mode
        UpdateNoDFUDevice = -1, // no device connected in DFU mode: nothing downloaded
        UpdateDownloadFailed = -2, // download failed: aborted, device sent back to application mode
    };

    virtual ~UpdaterUpgradeLogic() = default;

    // Finds the device in application or DFU mode and connects it; true when
    // a device is connected afterwards. Blocks for the length of the scan.
    virtual bool connectInNormalMode() = 0;
    // True when the connected device is in DFU mode afterwards (at once when it
    // already is); false without a device or when the switch failed.
    virtual bool resetIntoUpdateMode() = 0;
    // True when the device is connected in DFU mode afterwards, reconnecting it
    // from the identity read at the last connect when needed.
    virtual bool connectInUpdateMode() = 0;
    // With a device connected in DFU mode: stores 0, starts the worker, which
    // stores 1, -1 or -2 as its very last step (a release store), and returns
    // true. Otherwise stores -1 and returns false. The integer belongs to the
    // caller and must outlive the worker; the caller leaves the device alone
    // while it reads 0.
    virtual bool performUpdate(std::atomic<std::int32_t>& updateResult) = 0;
    // The device as connected now, from what was read at connect; no request.
    virtual DeviceInfo getDeviceInfo() = 0;
    // Waits up to 500 ms for a running worker; true when it still runs.
    virtual bool isUpdateRunning() = 0;
    // Called once after the event loop has ended; returns only when no worker
    // runs any more.
    virtual void applicationCloseRequest() = 0;
};

} // namespace QX
