#pragma once
// The record that the maker's kernel driver returns from its user client's
// method 3 ("GetDeviceInfo"). A format shared with the driver: 110 bytes,
// numbers in the machine's (little-endian) byte order.
#include <cstddef>
#include <cstdint>

namespace QX::HWIO {

struct TavikUSBDeviceInfo {
    std::uint16_t vendorID;
    std::uint16_t productID;
    char serialNumber[33];    // texts end at a zero byte within the field, or fill it
    char product[33];
    char manufacturer[33];
    std::uint8_t reserved0;   // alignment; not read
    std::uint16_t versionNumber;   // 0 while the driver does not yet know the device
    std::uint8_t reserved1[4];     // not read
};

static_assert(sizeof(TavikUSBDeviceInfo) == 110);
static_assert(offsetof(TavikUSBDeviceInfo, vendorID) == 0);
static_assert(offsetof(TavikUSBDeviceInfo, productID) == 2);
static_assert(offsetof(TavikUSBDeviceInfo, serialNumber) == 4);
static_assert(offsetof(TavikUSBDeviceInfo, product) == 37);
static_assert(offsetof(TavikUSBDeviceInfo, manufacturer) == 70);
static_assert(offsetof(TavikUSBDeviceInfo, versionNumber) == 104);

} // namespace QX::HWIO
