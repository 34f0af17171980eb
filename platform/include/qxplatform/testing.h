#pragma once
// The test interface of the platform stand-in. Only tests and stand-in code
// include this; the system's own code never does.
//
//  - Object counts: how many objects of each kind are alive, for leak checks
//    around a scan, a connect/disconnect cycle or a whole update.
//  - Fault injection: make a named entry point fail, optionally after a
//    number of successful calls.
//  - System-log capture: what asl_vlog wrote.
//  - Strings with a chosen storage, to reach both conversion routes.
//  - Reference counts of IOKit objects.
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace qxplatform::testing {

// ---- Object counts ----------------------------------------------------------

enum class ObjectKind : std::size_t {
    CFString,
    CFNumber,
    CFDictionary,
    CFUUID,              // made by CFUUIDCreateFromUUIDBytes
    CFRunLoopSource,
    NotificationPort,
    Service,             // io_service_t names the caller holds, attached or terminated
    Iterator,            // io_iterator_t of a matching notification
    Connection,          // io_connect_t of IOServiceOpen
    PlugInInterface,     // IOCFPlugInInterface of IOCreatePlugInInterfaceForService
    DeviceInterface,     // IOUSBDeviceInterface942
    Port,                // main-port rights of IOMainPort
    // Interned for the life of the process; listed apart because they never
    // go away and so say nothing about leaks.
    ConstantString,      // CFSTR
    ConstantUUID,        // CFUUIDGetConstantUUIDWithBytes
    Count_
};
inline constexpr std::size_t kObjectKindCount = static_cast<std::size_t>(ObjectKind::Count_);

const char* kindName(ObjectKind kind);   // "CFString", "io_service_t", ...

// Per-thread run loops are not counted: they live as long as their thread.
struct ObjectCounts {
    std::array<std::size_t, kObjectKindCount> live{};
    std::size_t operator[](ObjectKind kind) const { return live[static_cast<std::size_t>(kind)]; }
    // Equal in every kind except the two interned ones.
    bool sameLeakableAs(const ObjectCounts& other) const;
    bool operator==(const ObjectCounts&) const = default;
};

ObjectCounts liveObjects();
std::size_t liveObjects(ObjectKind kind);
// "CFString +1, io_service_t -2" for the kinds that differ; empty when none.
std::string describeDifference(const ObjectCounts& before, const ObjectCounts& after);

// ---- Reference counts of IOKit objects ---------------------------------------

// The retain count of a live io_object_t, 0 when the name is unknown or dead.
// A service's count is the caller's references to that name and nothing
// else: the registry's own hold and hand-outs still queued in an iterator are
// not the caller's. The last reference given back kills the name; a service
// handed out again after that comes under a new name. Plug-ins, device
// interfaces and connections take no reference on their service.
std::uint32_t ioRetainCount(io_object_t object);
// The class of a live service ("IOUSBDevice", ...), empty otherwise.
std::string serviceClass(io_service_t service);
// Whether the service's attachment is still on the bus.
bool serviceAttached(io_service_t service);
// The bus attachment a service belongs to (usbsim::Attachment::id), 0 if none.
std::uint64_t serviceAttachment(io_service_t service);

// ---- Fault injection ---------------------------------------------------------
// Entry points are named as called: C functions by their name
// ("IOServiceAddMatchingNotification", "CFStringGetCString", "IOMainPort"),
// methods of the plug-in and USB device interfaces by their method name
// ("QueryInterface", "DeviceRequest", "DeviceRequestTO",
// "GetConfigurationDescriptorPtr", "GetDeviceVendor", ...). A failing call
// returns `result` where it returns a status, null where it returns an
// object, false where it returns a Boolean, and has no other effect (no
// output is written, no reference taken, consumed arguments still consumed).

inline constexpr unsigned kForever = std::numeric_limits<unsigned>::max();

// Fails the entry point's calls after `afterSuccessfulCalls` further calls
// have succeeded, `times` times in a row (kForever: until cleared).
void injectFault(std::string_view entryPoint, std::int32_t result, unsigned afterSuccessfulCalls = 0,
                 unsigned times = kForever);
void clearFault(std::string_view entryPoint);
void clearFaults();
// Calls of the entry point since start or resetCallCounts(), failed ones included.
std::size_t callCount(std::string_view entryPoint);
void resetCallCounts();

// Clears faults and call counts when it goes out of scope.
class ScopedFaults {
public:
    ScopedFaults() = default;
    ~ScopedFaults() { clearFaults(); resetCallCounts(); }
    ScopedFaults(const ScopedFaults&) = delete;
    ScopedFaults& operator=(const ScopedFaults&) = delete;
};

// ---- System log --------------------------------------------------------------

struct LogRecord {
    int level;             // the ASL level passed to asl_vlog
    int syslogPriority;    // what vsyslog was given
    std::string message;   // the formatted text
};

// While a capture is alive, asl_vlog records each message here instead of
// writing it to the system log. Captures do not nest.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<LogRecord> records() const;
};

// ---- Strings -----------------------------------------------------------------

enum class Storage { Refuse, Offer };

// A new string (one reference for the caller) holding `units`, which may be
// ill-formed UTF-16. cStringPtr: whether CFStringGetCStringPtr hands out its
// UTF-8 bytes (only possible when the units have a UTF-8 form; otherwise it
// gives null regardless). charactersPtr: whether CFStringGetCharactersPtr
// hands out its UTF-16 units.
CFStringRef createString(std::u16string_view units, Storage cStringPtr, Storage charactersPtr);

} // namespace qxplatform::testing
