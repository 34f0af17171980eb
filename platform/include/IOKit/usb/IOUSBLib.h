#pragma once
// The USB device interface, reached from a service's plug-in with
// QueryInterface(kIOUSBDeviceInterfaceID942). Used as
//     (*dev)->DeviceRequest(dev, &request);
// where dev is an IOUSBDeviceInterface942**. Once the device's attachment is
// gone, every method that talks to it returns kIOReturnNoDevice.
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOCFPlugIn.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/IOReturn.h>
#include <IOKit/usb/USB.h>

struct IOUSBDeviceStruct942 {
    QX_IUNKNOWN_METHODS;
    // Identity of the device as enumerated (device descriptor fields).
    IOReturn (*GetDeviceVendor)(void* self, UInt16* devVendor);
    IOReturn (*GetDeviceProduct)(void* self, UInt16* devProduct);
    IOReturn (*GetDeviceReleaseNumber)(void* self, UInt16* devRelNum);
    // The configuration descriptor with the given index, wTotalLength bytes,
    // owned by the interface and valid while the interface is held.
    IOReturn (*GetConfigurationDescriptorPtr)(void* self, UInt8 configIndex, IOUSBConfigurationDescriptorPtr* desc);
    // Control requests on the default pipe; on success req->wLenDone is the
    // number of bytes moved, otherwise it is left as it was.
    IOReturn (*DeviceRequest)(void* self, IOUSBDevRequest* req);
    IOReturn (*DeviceRequestTO)(void* self, IOUSBDevRequestTO* req);
    // Slots of the platform's table that the system never calls (opening the
    // device, other pipes, asynchronous requests). Always null here.
    void* unusedEntries[24];
};
typedef struct IOUSBDeviceStruct942 IOUSBDeviceInterface942;

// 9DC7B780-9EC0-11D4-A54F-000A27052861
#define kIOUSBDeviceUserClientTypeID                                                                \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x9D, 0xC7, 0xB7, 0x80, 0x9E, 0xC0, 0x11, 0xD4, 0xA5,   \
                                   0x4F, 0x00, 0x0A, 0x27, 0x05, 0x28, 0x61)

// 5C8187D0-9EF3-11D4-8B45-000A27052861
#define kIOUSBDeviceInterfaceID942                                                                  \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x5C, 0x81, 0x87, 0xD0, 0x9E, 0xF3, 0x11, 0xD4, 0x8B,   \
                                   0x45, 0x00, 0x0A, 0x27, 0x05, 0x28, 0x61)
