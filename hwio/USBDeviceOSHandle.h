#pragma once
// The handle of a device that discovery found.
#include <cstdint>

namespace QX::HWIO {

// The IOKit service of a found device. A handle owns no reference: the
// service stays valid while the factory that reported it holds it (during the
// found callback of a one-shot scan, and until that scan returns). Whoever
// keeps the device longer takes a reference of its own.
struct USBDeviceOSHandle {
    std::uint32_t service = 0;   // io_service_t
};

} // namespace QX::HWIO
