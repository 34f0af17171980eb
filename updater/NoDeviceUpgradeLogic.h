#pragma once
// A logic that never finds a device: the window stays on its first page.
// Stands in for the device-specific logic until that is part of the build.
#include "updater/UpdaterUpgradeLogic.h"

namespace QX {

class NoDeviceUpgradeLogic : public UpdaterUpgradeLogic {
public:
    bool connectInNormalMode() override { return false; }
    bool resetIntoUpdateMode() override { return false; }
    bool connectInUpdateMode() override { return false; }
    bool performUpdate(std::atomic<std::int32_t>& updateResult) override
    {
        updateResult.store(UpdateNoDFUDevice, std::memory_order_release);
        return false;
    }
    DeviceInfo getDeviceInfo() override
    {
        DeviceInfo info;
        info.newestVersion = "0.3.2";
        info.deviceImagePath = "MR7G2/pictures/device.png";
        return info;
    }
    bool isUpdateRunning() override { return false; }
    void applicationCloseRequest() override {}
};

} // namespace QX
