#pragma once
// An upgrade logic whose answers a test scripts, and which records the calls
// it receives. The update "worker" is the test itself: it stores the result
// into the integer the controller handed over, when it wants.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "updater/UpdaterUpgradeLogic.h"

namespace qxtest {

// Answers given front to back; when none are left, `otherwise`.
struct Answers {
    std::deque<bool> next;
    bool otherwise = false;
    bool take();
};

class ScriptedLogic : public QX::UpdaterUpgradeLogic {
public:
    ScriptedLogic();
    ~ScriptedLogic() override;

    Answers connectNormal;
    Answers resetIntoUpdate;
    Answers connectUpdate;
    bool performUpdateStarts = true;
    // What getDeviceInfo reports; starts as the logic reports it without a device.
    QX::DeviceInfo info;

    // Called with the name of every call, after it has been recorded.
    std::function<void(const std::string&)> onCall;
    std::vector<std::string> calls;
    int count(const std::string& name) const;

    // The integer of the last performUpdate; the worker's last store.
    std::atomic<std::int32_t>* result = nullptr;
    void finishWorker(std::int32_t code);

    // A connected device as getDeviceInfo reports it.
    void plugDevice(const std::string& installedVersion, bool updateAvailable,
                    const std::string& serialNumber = "R7G2-000123");
    // Info without a device: only the newest version and the picture path.
    static QX::DeviceInfo noDevice();

    bool connectInNormalMode() override;
    bool resetIntoUpdateMode() override;
    bool connectInUpdateMode() override;
    bool performUpdate(std::atomic<std::int32_t>& updateResult) override;
    QX::DeviceInfo getDeviceInfo() override;
    bool isUpdateRunning() override;
    void applicationCloseRequest() override;

private:
    void record(const std::string& name);
};

} // namespace qxtest
