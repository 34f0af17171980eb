#pragma once
// The macOS platform part of USBDevice: the device's IOKit service, its USB
// device interface and the device lock. Subclasses and discovery include this
// for the lock and for the static readers, which work on interfaces that no
// device owns.
#include "hwio/USBDevice.h"

#include <IOKit/IOKitLib.h>
#include <IOKit/usb/IOUSBLib.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace QX::HWIO {

class USBDevice::OSImpl {
public:
    OSImpl() = default;
    virtual ~OSImpl();
    OSImpl(const OSImpl&) = delete;
    OSImpl& operator=(const OSImpl&) = delete;

    // All four are called with the device lock held.
    // Opens the device interface of the service and keeps one reference on
    // the service. False when no interface can be had; then nothing changes.
    virtual bool connect(io_service_t newService);
    virtual void disconnect();
    // The identity with strings, read through deviceInterface.
    virtual bool getDeviceInfo(USBDeviceInfo& outInfo) const;
    // Not available on this platform: always false, the output untouched.
    virtual bool getDriverVersion(std::string& version) const;
    virtual bool getDriverVersion(unsigned& version) const;

    // These take no lock. The caller owns one reference of the interface.
    static IOUSBDeviceStruct942** getUSBDeviceInterfaceFor(io_service_t service);
    // Vendor, product and release number, and with withStrings the three
    // string descriptors. False for a null interface, a device descriptor that
    // cannot be read or one shorter than 18 bytes.
    static bool getDeviceInfo(IOUSBDeviceStruct942** interface, USBDeviceInfo& info, bool withStrings);
    // String descriptor index in language 0x0409 as UTF-16 code units.
    static bool getDescriptorString(IOUSBDeviceStruct942** interface, std::uint8_t index,
                                    std::u16string& text);

    io_service_t service = 0;                       // one reference held; 0 when none
    IOUSBDeviceStruct942** deviceInterface = nullptr;  // one reference held; null when none
    std::unique_ptr<std::uint8_t[]> buffer;         // released on disconnect; nothing allocates it
    std::recursive_mutex mutex;                     // the device lock
};

} // namespace QX::HWIO
