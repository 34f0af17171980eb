#pragma once
// The IOKit user-space calls the system makes: the registry of services,
// matching notifications, registry properties and user-client connections.
//
// Every io_object_t (service, iterator, connection) is a 32-bit name with a
// true retain count. A service lives while its device is attached (the
// registry holds one reference) and while anyone else holds one; the name of
// a freed object is never reused, and releasing it again aborts.
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOReturn.h>
#include <mach/mach.h>

typedef mach_port_t io_object_t;
typedef io_object_t io_service_t;
typedef io_object_t io_iterator_t;
typedef io_object_t io_connect_t;
typedef io_object_t io_registry_entry_t;
typedef char io_name_t[128];
typedef UInt32 IOOptionBits;

#define IO_OBJECT_NULL ((io_object_t)0)

// Pass as the bootstrap port of IOMainPort.
#define kIOMainPortDefault ((mach_port_t)0)

// Notification types of IOServiceAddMatchingNotification.
#define kIOFirstMatchNotification "IOServiceFirstMatch"
#define kIOTerminatedNotification "IOServiceTerminate"

// Key of a matching dictionary that names the class.
#define kIOProviderClassKey "IOProviderClass"

typedef struct qx_IONotificationPort* IONotificationPortRef;

// Called on the thread that runs the run loop holding the port's source,
// once the iterator has something new and was emptied since its last call.
typedef void (*IOServiceMatchingCallback)(void* refcon, io_iterator_t iterator);

extern "C" {

// A new send right to the main port; give it back with mach_port_deallocate.
kern_return_t IOMainPort(mach_port_t bootstrapPort, mach_port_t* mainPort);

kern_return_t IOObjectRetain(io_object_t object);
kern_return_t IOObjectRelease(io_object_t object);

// A matching dictionary {kIOProviderClassKey: name} with one reference for the
// caller; null when name is null. Other keys the stand-in matches on, beside
// the class: "idVendor" and "idProduct" (numbers).
CFMutableDictionaryRef IOServiceMatching(const char* name);

IONotificationPortRef IONotificationPortCreate(mach_port_t mainPort);
// Destroys the port and its run-loop source (also removing the source from
// any run loop); iterators registered on it stay valid but are told nothing more.
void IONotificationPortDestroy(IONotificationPortRef notify);
// Owned by the port; not retained for the caller.
CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify);

// Consumes one reference of matching, also on failure. On success *notification
// is a new iterator (one reference for the caller). A first-match iterator
// starts holding every service that already matches; a terminate iterator
// starts empty. Either is armed once it has been emptied with IOIteratorNext.
kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort, const char* notificationType,
                                               CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                               void* refCon, io_iterator_t* notification);

// The next service with one reference for the caller, or 0 when empty.
io_object_t IOIteratorNext(io_iterator_t iterator);

// A new dictionary of the entry's registry properties (numbers as CFNumber,
// texts as CFString), one reference for the caller.
kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry, CFMutableDictionaryRef* properties,
                                                CFAllocatorRef allocator, IOOptionBits options);

// A user-client connection to the service; IOServiceClose destroys it.
kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, UInt32 type, io_connect_t* connect);
kern_return_t IOServiceClose(io_connect_t connect);

// Calls a method of the user client. On entry *outputStructCnt is the room
// at outputStruct; on success it is the size written.
kern_return_t IOConnectCallMethod(mach_port_t connection, UInt32 selector, const UInt64* input, UInt32 inputCnt,
                                  const void* inputStruct, std::size_t inputStructCnt, UInt64* output,
                                  UInt32* outputCnt, void* outputStruct, std::size_t* outputStructCnt);

} // extern "C"
