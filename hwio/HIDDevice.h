#pragma once
// Identity of HID-class services ("IOHIDDevice"), read from their registry
// properties. The class exists only for the static reader of its platform part.
#include <cstdint>

namespace QX::HWIO {

struct USBDeviceInfo;

class HIDDevice {
public:
    class OSImpl {
    public:
        // Fills info from the cache (s_mapHIDDeviceInfos) when the service was
        // read before, otherwise from the service's registry properties, which
        // it then caches. Properties that are missing or of another type leave
        // the caller's value. False only when the properties cannot be read;
        // info is then unchanged. The texts are read whatever withStrings says.
        static bool getHIDDeviceInfo(std::uint32_t service, USBDeviceInfo& info, bool withStrings);
    };
};

} // namespace QX::HWIO
