#pragma once
// Plug-in interfaces: COM-style objects reached through a pointer to a
// pointer to a method table. Every method takes the object (that outer
// pointer) as its first argument.
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>

typedef SInt32 HRESULT;
typedef UInt32 ULONG;
typedef void* LPVOID;
typedef CFUUIDBytes REFIID;

#define S_OK ((HRESULT)0)
#define E_NOINTERFACE ((HRESULT)0x80000004)

// Methods every plug-in interface begins with.
#define QX_IUNKNOWN_METHODS                                                                          \
    void* _reserved;                                                                                 \
    HRESULT (*QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv);                          \
    ULONG (*AddRef)(void* thisPointer);                                                              \
    ULONG (*Release)(void* thisPointer)

struct IOCFPlugInInterfaceStruct {
    QX_IUNKNOWN_METHODS;
    UInt16 version;
    UInt16 revision;
};
typedef struct IOCFPlugInInterfaceStruct IOCFPlugInInterface;

// C244E858-109C-11D4-91D4-0050E4C6426F
#define kIOCFPlugInInterfaceID                                                                      \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0xC2, 0x44, 0xE8, 0x58, 0x10, 0x9C, 0x11, 0xD4, 0x91,   \
                                   0xD4, 0x00, 0x50, 0xE4, 0xC6, 0x42, 0x6F)

extern "C" {

// A plug-in of pluginType for the service, with one reference for the caller
// (give it back with (*plugIn)->Release(plugIn)). The stand-in knows one
// type, kIOUSBDeviceUserClientTypeID on an "IOUSBDevice" service.
kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, CFUUIDRef pluginType,
                                                CFUUIDRef interfaceType, IOCFPlugInInterface*** theInterface,
                                                SInt32* theScore);

} // extern "C"
