#pragma once
// The DFU request table on the wire: one function that builds and sends a
// request of the table, and the trace of a failed one. Internal to the DFU
// sources of the device library.
#include "hwio/DFUDevice.h"

#include <cstdint>

namespace QX::HWIO::DFU::detail {

// Sends the DFU or vendor request bRequest to the device's DFU interface
// through the device's controlTransfer, with a fresh request record
// (wLenDone 0) and the 5000 ms time-out. GETSTATUS and GETSTATE travel device
// to host, all others host to device. status receives the transfer's result.
// True when the status is 0 and, for a device-to-host request, the device
// sent all wLength bytes: a short answer is a failed request.
bool send(DFUDevice& device, std::uint8_t bRequest, std::uint16_t wValue, void* data,
          std::uint16_t wLength, USBDevice::Status& status);

// The level-3 trace of a failed request of the table, with the class name,
// the status and its text; built only when the report level lets it through.
void traceFailed(std::uint8_t bRequest, USBDevice::Status status);

// send and, on failure, traceFailed: for the requests without a data stage.
bool sendTraced(DFUDevice& device, std::uint8_t bRequest, std::uint16_t wValue);

} // namespace QX::HWIO::DFU::detail
