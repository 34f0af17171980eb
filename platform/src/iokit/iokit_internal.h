#pragma once
// The IOKit stand-in's registry: every io_object_t by name, the services of
// each bus attachment, the matching notifications, and the COM-style
// interfaces handed out by plug-ins.
//
// Locking: one recursive registry lock guards everything here. It is never
// held while calling into the simulated bus's mutators or a VirtualDevice
// (a device may unplug itself, and the bus then calls the registry back on
// the same or another thread); reading Bus::isAttached under it is fine.
// Lock order: registry -> run loops -> CF object table.
#include <IOKit/IOCFPlugIn.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/usb/IOUSBLib.h>

#include "../cf/cf_internal.h"
#include "../core/core.h"
#include "usbsim/bus.h"
#include "usbsim/virtual_device.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct qx_IONotificationPort;

namespace qxplatform::iokit {

using detail::ObjectKind;

struct IOObject {
    explicit IOObject(ObjectKind kind_) : kind(kind_) {}
    virtual ~IOObject() = default;
    const ObjectKind kind;
    io_object_t name = 0;
    std::uint32_t refs = 1;
};

// What a service, a plug-in, an interface or a connection knows of its device.
struct DeviceRef {
    std::uint64_t attachment = 0;
    std::shared_ptr<usbsim::VirtualDevice> device;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint16_t release = 0;
};

struct ServiceName;

// A service as the registry knows it, one per class of a bus attachment. It
// is no io_object_t of its own: what the task holds is a ServiceName. It lives
// while the registry lists it, while an iterator still queues a hand-out of
// it, and while the task's name for it lives.
struct Service {
    std::string className;
    DeviceRef device;
    bool attached = true;          // false once terminated
    std::uint32_t holds = 1;       // the registry's, to begin with
    ServiceName* name = nullptr;   // the task's live name, if it has one
};

// The task's right to a service. Its refs are the task's own references and
// nothing else: when the last is given back the name is dead for good, and
// the next hand-out of the service gets a new name, as a Mach name's
// generation changes, so nothing keyed on a name matches across its deaths.
struct ServiceName final : IOObject {
    explicit ServiceName(Service* service_);
    ~ServiceName() override;
    Service* const service;
};

struct Iterator final : IOObject {
    Iterator() : IOObject(ObjectKind::Iterator) {}
    ~Iterator() override;

    bool terminate = false;               // else first match
    CFDictionaryRef matching = nullptr;   // the consumed reference
    std::string className;
    std::optional<std::int64_t> vendor;
    std::optional<std::int64_t> product;
    IOServiceMatchingCallback callback = nullptr;
    void* refCon = nullptr;
    qx_IONotificationPort* port = nullptr;   // null once the port is destroyed
    std::deque<Service*> queue;              // each holds the service until handed out
    bool armed = false;
};

struct Connection final : IOObject {
    Connection() : IOObject(ObjectKind::Connection) {}
    std::string className;
    DeviceRef device;
};

struct Port final : IOObject {
    Port() : IOObject(ObjectKind::Port) {}
};

class Registry {
public:
    static Registry& get();

    // Brings the services in line with the bus: new attachments get their
    // services (first-match notifications fire), vanished ones are
    // terminated (terminate notifications fire). Call without the lock.
    void reconcile();

    std::recursive_mutex mutex;

    // All below: lock held.
    io_object_t add(IOObject* object);
    // The live object of that name; aborts naming the kind when the name was
    // freed (use after release); null when it was never issued.
    IOObject* find(io_object_t name, const char* caller);
    template <class T>
    T* findAs(io_object_t name, ObjectKind kind, const char* caller)
    {
        IOObject* o = find(name, caller);
        return o != nullptr && o->kind == kind ? static_cast<T*>(o) : nullptr;
    }
    void retain(IOObject* object) { ++object->refs; }
    void release(IOObject* object);
    // The live service behind a task's name; aborts like find on a dead name,
    // null when the name is no service.
    Service* findService(io_object_t name, const char* caller);
    // Gives the task one reference to the service: its live name again, or a
    // new name when it has none.
    io_object_t handOut(Service* service);
    void hold(Service* service) { ++service->holds; }
    void letGo(Service* service);
    void queue(Iterator* iterator, Service* service);
    void deliver(qx_CFRunLoopSource* source);   // without the lock

    std::unordered_map<io_object_t, IOObject*> objects;
    std::unordered_map<io_object_t, ObjectKind> freed;
    std::map<std::uint64_t, std::vector<Service*>> attached;   // by attachment id
    std::set<std::uint64_t> seen;
    std::vector<Iterator*> iterators;
    std::set<qx_IONotificationPort*> ports;
    std::set<qx_IONotificationPort*> destroyedPorts;
    io_object_t nextName = 0x1003;

    // COM-style objects (plug-ins, device interfaces) by address.
    std::unordered_map<const void*, ObjectKind> comLive;
    std::unordered_map<const void*, ObjectKind> comFreed;

private:
    Registry() = default;
    void terminate(std::uint64_t attachment);
};

bool matches(const Iterator& iterator, const Service& service);

// What a call on a service or a user-client connection needs of it, copied
// under the registry lock so that the device can then be asked without it.
struct DeviceTarget {
    std::string className;
    DeviceRef device;
};

// Both take the registry lock. kIOReturnBadArgument when the name is no live
// object of that kind; for a service also kIOReturnNoDevice once it has been
// terminated (a connection keeps its device; its calls find it gone).
IOReturn serviceTarget(io_service_t service, const char* caller, DeviceTarget& target);
IOReturn connectionTarget(io_connect_t connection, const char* caller, DeviceTarget& target);

// Whether the attachment is still on the bus. Call without the registry lock:
// it touches the bus, which may run due clock events.
bool attachmentPresent(std::uint64_t attachment);

} // namespace qxplatform::iokit

struct qx_IONotificationPort {
    qx_CFRunLoopSource* source = nullptr;   // one reference, the port's
    std::vector<qxplatform::iokit::Iterator*> iterators;
};
