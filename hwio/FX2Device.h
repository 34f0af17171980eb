#pragma once
// Identity of devices served by the maker's kernel driver, read through an open
// user-client connection (type 0) to the driver's service. The caller opens
// and closes the connection. The class exists only for its platform part's
// static readers.
#include "hwio/TavikUSBDeviceInfo.h"

#include <cstdint>

namespace QX::HWIO {

struct USBDeviceInfo;

class FX2Device {
public:
    class OSImpl {
    public:
        // Asks the driver for its record. While the driver reports version 0 it
        // does not know the device yet: the call is repeated after 100, 200 and
        // 300 ms, and after the fourth answer the record is taken as it stands.
        // False when a call fails.
        static bool getTavikUSBDeviceInfo(std::uint32_t connection, TavikUSBDeviceInfo& record);

        // The record as a USBDeviceInfo; the texts only withStrings. False for
        // connection 0 or when the record cannot be read (info unchanged).
        static bool getDeviceInfo(std::uint32_t connection, USBDeviceInfo& info, bool withStrings);
    };
};

} // namespace QX::HWIO
