// Connecting a DFU device and the single requests of the DFU request table.
// The descriptor query's platform half is in DFUDevice_mac.cpp, the download
// in DFUDownload.cpp, the switch into DFU mode in DFUReconnect.cpp.
#include "hwio/DFUDevice.h"

#include "hwio/DFURequest.h"
#include "hwio/USBDevice_mac.h"

#include <mutex>

namespace QX::HWIO {

DFUDevice::DFUDevice() = default;

DFUDevice::~DFUDevice() = default;

bool DFUDevice::connect(const USBDeviceOSHandle& handle)
{
    // One hold of the device lock covers the platform connect, the identity
    // and the DFU query, so no other user sees a half-described device.
    std::lock_guard lock(osImpl->mutex);
    connected = osImpl->connect(handle.service);
    if (!connected)
        return false;
    osHandle = handle.service;
    osImpl->getDeviceInfo(info);
    postConnect();
    return connected && mode != None;
}

void DFUDevice::postConnect()
{
    USBDevice::postConnect();
    queryDFUInfo();
}

bool DFUDevice::getDFUStatus(DFU::GetStatus& status)
{
    // Received into a record of our own, so that a failed or short answer
    // leaves the caller's record as it was rather than half overwritten.
    DFU::GetStatus answer;
    USBDevice::Status result = statusSuccess;
    if (!DFU::detail::send(*this, DFU::DFU_GETSTATUS, 0, &answer, sizeof answer, result)) {
        DFU::detail::traceFailed(DFU::DFU_GETSTATUS, result);
        return false;
    }
    status = answer;
    return true;
}

bool DFUDevice::sendDFUDetach()
{
    if (bmAttributes & DFU::attrWillDetach)
        return DFU::detail::sendTraced(*this, DFU::DFU_DETACH, wDetachTimeOut);
    return DFU::detail::sendTraced(*this, DFU::XMOS_DFU_RESETINTODFU, 0);
}

bool DFUDevice::sendDFUAbort()
{
    return DFU::detail::sendTraced(*this, DFU::DFU_ABORT, 0);
}

bool DFUDevice::returnToAPPMode()
{
    // A device that came back from manifestation and was reconnected in
    // application mode is there already.
    if (connected && mode == APP)
        return true;
    if (bmAttributes & DFU::attrWillDetach)
        return DFU::detail::sendTraced(*this, DFU::DFU_DETACH, wDetachTimeOut);
    return DFU::detail::sendTraced(*this, DFU::XMOS_DFU_RESETFROMDFU, 0);
}

} // namespace QX::HWIO
