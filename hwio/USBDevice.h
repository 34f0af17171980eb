#pragma once
// A USB device reached through the platform's USB device interface, never
// opened for exclusive access: every request goes to the default pipe.
//
// The class has no connect of its own. A subclass connects like this, all
// under one hold of the device lock (osImpl->mutex):
//     std::lock_guard lock(osImpl->mutex);
//     connected = osImpl->connect(handle.service);
//     if (connected) { osHandle = handle.service; osImpl->getDeviceInfo(info); postConnect(); }
// The platform part is declared in hwio/USBDevice_mac.h.
#include "hwio/USBDeviceInfo.h"

#include <cstdint>

namespace QX::HWIO {

class USBDevice {
public:
    // One control request on the default pipe, in the field order and widths
    // of the platform's device request record.
    struct Request {
        std::uint8_t bmRequestType = 0;
        std::uint8_t bRequest = 0;
        std::uint16_t wValue = 0;
        std::uint16_t wIndex = 0;
        std::uint16_t wLength = 0;
        void* pData = nullptr;          // caller's buffer of at least wLength bytes; not owned
        std::uint32_t wLenDone = 0;     // written only by a successful request
    };

    // 0 is success; otherwise the platform's IOReturn code, or
    // statusNotConnected when the device holds no device interface.
    using Status = std::uint32_t;
    static constexpr Status statusSuccess = 0;
    static constexpr Status statusNotConnected = 0x0BADBABE;

    class OSImpl;

    USBDevice();
    virtual ~USBDevice();
    USBDevice(const USBDevice&) = delete;
    USBDevice& operator=(const USBDevice&) = delete;

    // Releases the service and the device interface; info stays as it was.
    virtual void disconnect();
    // Sends one request under the device lock. timeoutMs 0: no time-out.
    // Callers set wLenDone to 0 first: only success writes it.
    virtual Status controlTransfer(Request& request, unsigned timeoutMs);
    // Run by a subclass's connect, under the device lock, after info was read.
    virtual void postConnect();

    // Short English text of a status code; static storage, never null.
    static const char* statusAsString(Status status);

    OSImpl* osImpl;                    // owned; never null between constructor and destructor
    bool connected = false;
    std::uint32_t osHandle = 0;        // IOKit service of the connected device; 0 when none
    USBDeviceInfo info;                // identity read at the last connect

protected:
    OSImpl* createOSImpl();
    void destroyOSImpl();
};

} // namespace QX::HWIO
