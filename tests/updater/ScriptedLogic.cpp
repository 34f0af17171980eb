/*
 * Answers the updater logic's calls from a script. Each call is appended to calls by name and
 * passed to the optional onCall hook, and the calls that answer with a bool take the next answer
 * from their Answers queue. Device info is replaced whole by plugDevice, and performUpdate keeps a
 * pointer to the caller's result so finishWorker can later store the worker's code there.
 */
#include "ScriptedLogic.h"

#include <algorithm>

namespace qxtest {

// Queued answers are used once each, in order; otherwise is returned every time the queue is
// empty.
bool Answers::take()
{
    if (next.empty())
        return otherwise;
    const bool answer = next.front();
    next.pop_front();
    return answer;
}

// Starts without a device: only the newest version and the image path are set.
ScriptedLogic::ScriptedLogic() : info(noDevice()) {}

ScriptedLogic::~ScriptedLogic()
{
    // The destructor is recorded too, so an onCall hook sees it.
    record("~ScriptedLogic");
}

QX::DeviceInfo ScriptedLogic::noDevice()
{
    QX::DeviceInfo none;
    none.newestVersion = "0.3.2";
    none.deviceImagePath = "MR7G2/pictures/device.png";
    return none;
}

void ScriptedLogic::plugDevice(const std::string& installedVersion, bool updateAvailable,
                               const std::string& serialNumber)
{
    // Resetting to noDevice first clears every field a previous device or the test set, such as
    // troubleshootingUrl.
    info = noDevice();
    info.vendorID = 0xF1A7;
    info.productID = 0x1540;
    info.manufacturer = "Quorvex";
    info.product = "Meridan R7 G2";
    info.serialNumber = serialNumber;
    info.installedVersion = installedVersion;
    info.updateAvailable = updateAvailable;
}

int ScriptedLogic::count(const std::string& name) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

void ScriptedLogic::finishWorker(std::int32_t code)
{
    // Needs performUpdate to have run first, since result is set only there; release ordering lets
    // a reader using acquire see the code.
    result->store(code, std::memory_order_release);
}

void ScriptedLogic::record(const std::string& name)
{
    calls.push_back(name);
    if (onCall)
        onCall(name);
}

bool ScriptedLogic::connectInNormalMode()
{
    record("connectInNormalMode");
    return connectNormal.take();
}

bool ScriptedLogic::resetIntoUpdateMode()
{
    record("resetIntoUpdateMode");
    return resetIntoUpdate.take();
}

bool ScriptedLogic::connectInUpdateMode()
{
    record("connectInUpdateMode");
    return connectUpdate.take();
}

bool ScriptedLogic::performUpdate(std::atomic<std::int32_t>& updateResult)
{
    record("performUpdate");
    result = &updateResult;
    // The shared result starts at 0 when the update starts and at -1 when it does not.
    updateResult.store(performUpdateStarts ? 0 : -1, std::memory_order_release);
    return performUpdateStarts;
}

QX::DeviceInfo ScriptedLogic::getDeviceInfo()
{
    record("getDeviceInfo");
    return info;
}

bool ScriptedLogic::isUpdateRunning()
{
    record("isUpdateRunning");
    return false;
}

void ScriptedLogic::applicationCloseRequest()
{
    record("applicationCloseRequest");
}

} // namespace qxtest
