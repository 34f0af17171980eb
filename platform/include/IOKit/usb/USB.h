#pragma once
// USB records as the platform's USB interfaces pass them.
#include <MacTypes.h>

// One control request on the default pipe, without a time-out.
struct IOUSBDevRequest {
    UInt8 bmRequestType;
    UInt8 bRequest;
    UInt16 wValue;
    UInt16 wIndex;
    UInt16 wLength;
    void* pData;
    UInt32 wLenDone;     // written only when the request succeeds
};
typedef IOUSBDevRequest* IOUSBDevRequestPtr;

// The same with time-outs in milliseconds: until the data stage starts and
// for the whole request.
struct IOUSBDevRequestTO {
    UInt8 bmRequestType;
    UInt8 bRequest;
    UInt16 wValue;
    UInt16 wIndex;
    UInt16 wLength;
    void* pData;
    UInt32 wLenDone;
    UInt32 noDataTimeout;
    UInt32 completionTimeout;
};

// The head of a configuration descriptor as it lies on the wire (little endian).
#pragma pack(push, 1)
struct IOUSBConfigurationDescriptor {
    UInt8 bLength;
    UInt8 bDescriptorType;
    UInt16 wTotalLength;
    UInt8 bNumInterfaces;
    UInt8 bConfigurationValue;
    UInt8 iConfiguration;
    UInt8 bmAttributes;
    UInt8 MaxPower;
};
#pragma pack(pop)
typedef IOUSBConfigurationDescriptor* IOUSBConfigurationDescriptorPtr;

// Pieces of bmRequestType.
enum { kUSBOut = 0, kUSBIn = 1 };
enum { kUSBStandard = 0, kUSBClass = 1, kUSBVendor = 2 };
enum { kUSBDevice = 0, kUSBInterface = 1, kUSBEndpoint = 2, kUSBOther = 3 };
#define USBmakebmRequestType(direction, type, recipient)                                            \
    (UInt8)((((direction) & 1) << 7) | (((type) & 3) << 5) | ((recipient) & 0x1F))

// Standard request codes and descriptor types.
enum { kUSBRqGetDescriptor = 6 };
enum { kUSBDeviceDesc = 1, kUSBConfDesc = 2, kUSBStringDesc = 3, kUSBInterfaceDesc = 4 };
