#pragma once
// Identity of a USB device: the numbers of its device descriptor and the
// texts of its string descriptors, in UTF-8. A plain copyable value; the HID
// and driver readers fill the same record from their own sources.
#include <cstdint>
#include <string>

namespace QX::HWIO {

struct USBDeviceInfo {
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    std::uint16_t versionNumber = 0;   // bcdDevice as the platform reports it
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
};

} // namespace QX::HWIO
