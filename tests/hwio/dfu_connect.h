#pragma once
// Connecting a DFUDevice the way the updater does: a one-shot scan for an
// "IOUSBDevice" with the given IDs, whose found-callback connects the first
// device reported. Header-only and free of the test framework, so that the
// DFU tests, the download fuzz target and the benchmark share it.
#include "hwio/DFUDevice.h"
#include "hwio/USBDeviceFactory.h"
#include "hwio/USBDeviceFilter.h"

#include <cstdint>

namespace dfutest {

// Returns what connect returned; false when no device was found.
inline bool connectByScan(QX::HWIO::DFUDevice& device, std::uint16_t vid, std::uint16_t pid)
{
    const QX::HWIO::USBDeviceFilter filter(QX::HWIO::eUSBDeviceType::DFU, vid, pid, "qxdfu-guid-magic",
                                           "IOUSBDevice");
    bool result = false;
    bool found = false;
    QX::HWIO::USBDeviceFactory factory;
    factory.setCallbacks(
        [&](const QX::HWIO::USBDeviceOSHandle& handle, const QX::HWIO::USBDeviceFilter&) {
            if (!found)
                result = device.connect(handle);
            found = true;
        },
        {});
    factory.initWithDeviceFilter(filter, false);
    factory.deInit();
    return result;
}

} // namespace dfutest
