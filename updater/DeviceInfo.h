#pragma once
// What the upgrade logic reports about the connected device. Plain data, free
// of Qt, so the device-specific logic can be built and tested without it.
#include <cstdint>
#include <string>

namespace QX {

struct DeviceInfo {
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    // The device's USB release number as read at connect.
    std::uint16_t firmwareRevision = 0;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    // firmwareRevision as "major.minor.patch"; empty without a device.
    std::string installedVersion;
    // Revision of the image built into the updater; filled even without a device.
    std::string newestVersion;
    bool updateAvailable = false;
    // Relative to the resource folder "qrc:/com/quorvex/DeviceUpdater/resources/".
    std::string deviceImagePath;
    // Empty when the device has no troubleshooting page.
    std::string troubleshootingUrl;
};

} // namespace QX
