/*
 * Builds the DFU and vendor requests of the table, sends them on the default pipe and traces their
 * failures. send fills a fresh request record from the request code and the device's DFU
 * interface, runs it through controlTransfer and judges the result. sendTraced wraps send for
 * requests without a data stage and calls traceFailed when send fails.
 */
#include "hwio/DFURequest.h"

#include "hwio/Logging.h"

namespace QX::HWIO::DFU::detail {
namespace {

// Only GETSTATUS and GETSTATE read from the device; this choice sets the request type and whether
// the answer's length is checked.
bool isDeviceToHost(std::uint8_t bRequest)
{
    return bRequest == DFU_GETSTATUS || bRequest == DFU_GETSTATE;
}

// One literal per request, so that the system log receives the format as
// written and each message can be told apart there.
const char* failedFormat(std::uint8_t bRequest)
{
    switch (bRequest) {
    case DFU_DETACH:
        return "%s: DFU_DETACH failed with status 0x%x (%s)\n";
    case DFU_DNLOAD:
        return "%s: DFU_DNLOAD failed with status 0x%x (%s)\n";
    case DFU_GETSTATUS:
        return "%s: DFU_GETSTATUS failed with status 0x%x (%s)\n";
    case DFU_GETSTATE:
        return "%s: DFU_GETSTATE failed with status 0x%x (%s)\n";
    case DFU_ABORT:
        return "%s: DFU_ABORT failed with status 0x%x (%s)\n";
    case XMOS_DFU_RESETINTODFU:
        return "%s: XMOS_DFU_RESETINTODFU failed with status 0x%x (%s)\n";
    case XMOS_DFU_RESETFROMDFU:
        return "%s: XMOS_DFU_RESETFROMDFU failed with status 0x%x (%s)\n";
    default:
        return "%s: DFU request failed with status 0x%x (%s)\n";
    }
}

} // namespace

bool send(DFUDevice& device, std::uint8_t bRequest, std::uint16_t wValue, void* data,
          std::uint16_t wLength, USBDevice::Status& status)
{
    USBDevice::Request request;
    request.bmRequestType = isDeviceToHost(bRequest) ? requestTypeIn : requestTypeOut;
    request.bRequest = bRequest;
    request.wValue = wValue;
    request.wIndex = device.interfaceNumber;
    request.wLength = wLength;
    // No buffer goes with a zero-length stage, whatever data points to.
    request.pData = wLength != 0 ? data : nullptr;
    request.wLenDone = 0;
    status = device.controlTransfer(request, requestTimeoutMs);
    if (status != USBDevice::statusSuccess)
        return false;
    // A host-to-device request succeeds on the status alone; an answer must be full: a GETSTATUS
    // asking 6 bytes that receives 5 returns false.
    return !isDeviceToHost(bRequest) || request.wLenDone == wLength;
}

void traceFailed(std::uint8_t bRequest, USBDevice::Status status)
{
    // Checked first so statusAsString runs only when an Error message will be built.
    if (Logging::detail::__reportLevelAsUInt <= Logging::Error)
        Logging::detail::__trace__msg(Logging::Error, failedFormat(bRequest), "DFUDevice", status,
                                      USBDevice::statusAsString(status));
}

bool sendTraced(DFUDevice& device, std::uint8_t bRequest, std::uint16_t wValue)
{
    USBDevice::Status status = USBDevice::statusSuccess;
    if (send(device, bRequest, wValue, nullptr, 0, status))
        return true;
    traceFailed(bRequest, status);
    return false;
}

} // namespace QX::HWIO::DFU::detail
