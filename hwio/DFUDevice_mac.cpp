// The platform half of the DFU sources: the configuration descriptor of the
// connected device's interface, and the identity of a device that no
// DFUDevice owns.
#include "hwio/DFUDescriptor.h"
#include "hwio/DFUDevice.h"
#include "hwio/DFUPlatform.h"
#include "hwio/USBDevice_mac.h"

#include <IOKit/usb/IOUSBLib.h>

#include <mutex>

namespace QX::HWIO {

bool DFUDevice::queryDFUInfo()
{
    std::unique_lock lock(osImpl->mutex);
    IOUSBDeviceStruct942** interface = osImpl->deviceInterface;
    if (interface == nullptr)
        return false;
    IOUSBConfigurationDescriptorPtr config = nullptr;
    if ((*interface)->GetConfigurationDescriptorPtr(interface, 0, &config) != kIOReturnSuccess ||
        config == nullptr)
        return false;
    // The descriptor stays owned by the interface. Connect, the only caller,
    // still holds the device lock, which keeps the interface for the walk.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(config);
    const unsigned totalLength = static_cast<unsigned>(bytes[2] | (bytes[3] << 8));
    lock.unlock();

    DFU::InterfaceInfo found;
    if (DFU::findInterface(reinterpret_cast<const USB::DescriptorHeader*>(config), totalLength, found)) {
        interfaceNumber = found.interfaceNumber;
        mode = found.mode();
        bmAttributes = found.bmAttributes;
        wDetachTimeOut = found.wDetachTimeOut;
        wTransferSize = found.wTransferSize;
    } else {
        // interfaceNumber keeps the number of the last device that had one.
        mode = None;
        bmAttributes = 0;
        wDetachTimeOut = 0;
        wTransferSize = 0;
    }
    return true;
}

namespace DFU::detail {

bool readDeviceIdentity(std::uint32_t service, USBDeviceInfo& info)
{
    IOUSBDeviceStruct942** interface = USBDevice::OSImpl::getUSBDeviceInterfaceFor(service);
    if (interface == nullptr)
        return false;
    const bool read = USBDevice::OSImpl::getDeviceInfo(interface, info, true);
    (*interface)->Release(interface);
    return read;
}

} // namespace DFU::detail

} // namespace QX::HWIO
