#pragma once
// What the DFU sources ask of the platform beyond USBDevice's platform part.
// Internal to the device library; implemented in DFUDevice_mac.cpp.
#include "hwio/USBDeviceInfo.h"

#include <cstdint>

namespace QX::HWIO::DFU::detail {

// The identity, strings included, of a found device that no DFUDevice owns:
// its own device interface is opened for the read and released after it.
// False when no interface can be had or the device descriptor is not read.
bool readDeviceIdentity(std::uint32_t service, USBDeviceInfo& info);

} // namespace QX::HWIO::DFU::detail
