#pragma once
// The process-wide cache of HID device information, keyed by IOKit service.
// It is built empty before main with the device library's other start-up
// data and lives until exit. The HID reader fills and reads it; discovery's
// terminate drain erases the entries of departed services.
#include "hwio/USBDeviceInfo.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace QX::HWIO {

// Every access to the map, reads included, holds s_csHIDDeviceInfos. The lock
// is never held across a registry read or a call into anything else.
extern std::map<std::uint32_t, USBDeviceInfo> s_mapHIDDeviceInfos;
extern std::mutex s_csHIDDeviceInfos;

} // namespace QX::HWIO
