// The portable half of USBDevice; the platform's device interface is reached
// through the platform part (USBDevice_mac.cpp).
#include "hwio/USBDevice.h"
#include "hwio/USBDevice_mac.h"

namespace QX::HWIO {

USBDevice::USBDevice()
    : osImpl(createOSImpl())
{
}

USBDevice::~USBDevice()
{
    destroyOSImpl();
}

void USBDevice::disconnect()
{
    std::lock_guard lock(osImpl->mutex);
    osHandle = 0;
    connected = false;
    osImpl->disconnect();
    // info, and whatever a subclass keeps, still describe the last device.
}

void USBDevice::postConnect()
{
}

USBDevice::OSImpl* USBDevice::createOSImpl()
{
    return new OSImpl;
}

void USBDevice::destroyOSImpl()
{
    if (osImpl) {
        delete osImpl;
        osImpl = nullptr;
    }
}

} // namespace QX::HWIO
