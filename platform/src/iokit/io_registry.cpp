// The registry of services, built from the simulated bus, and matching
// notifications on it.
#include "iokit_internal.h"

#include <algorithm>

using namespace qxplatform;
using namespace qxplatform::iokit;
using detail::fatal;
using detail::injectedFault;

namespace qxplatform::iokit {

namespace {

// The name mach_task_self returns; mach_port_deallocate accepts only this value as its task.
constexpr mach_port_t kTaskSelf = 0x103;

std::string utf8Of(CFTypeRef value)
{
    // Null, a non-string or text with no UTF-8 form gives an empty string.
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID())
        return {};
    auto text = detail::strictUtf8(static_cast<const qx_CFString*>(value)->units);
    return text ? *text : std::string();
}

// A missing key, or one whose value is not a number, gives nullopt, and the iterator then places
// no condition on that field.
std::optional<std::int64_t> numberOf(CFDictionaryRef dict, const char* key)
{
    CFStringRef k = qx_CFStringMakeConstant(key);
    const void* value = nullptr;
    if (!CFDictionaryGetValueIfPresent(dict, k, &value) || CFGetTypeID(value) != CFNumberGetTypeID())
        return std::nullopt;
    SInt64 n = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &n);
    return n;
}

} // namespace

// The name holds the service and is recorded on it, so handOut reuses it instead of making a
// second name.
ServiceName::ServiceName(Service* service_) : IOObject(ObjectKind::Service), service(service_)
{
    // The registry lock is held by whoever hands the service out.
    Registry::get().hold(service);
    service->name = this;
}

ServiceName::~ServiceName()
{
    // The registry lock is held by whoever released the last reference.
    service->name = nullptr;
    Registry::get().letGo(service);
}

Iterator::~Iterator()
{
    // The registry lock is held by whoever released the last reference.
    Registry& r = Registry::get();
    // Gives back the holds of services still queued, unlinks the iterator from its port and the
    // registry, and releases the matching dictionary it took over.
    for (Service* s : queue)
        r.letGo(s);
    queue.clear();
    if (port != nullptr)
        std::erase(port->iterators, this);
    std::erase(r.iterators, this);
    if (matching != nullptr)
        CFRelease(matching);
}

Registry& Registry::get()
{
    static auto* registry = new Registry;   // never destroyed: objects may outlive static destruction
    return *registry;
}

bool attachmentPresent(std::uint64_t attachment)
{
    return usbsim::Bus::instance().isAttached(attachment);
}

bool matches(const Iterator& it, const Service& s)
{
    // An absent vendor or product condition matches any device.
    return s.className == it.className && (!it.vendor || *it.vendor == s.device.vendor)
        && (!it.product || *it.product == s.device.product);
}

// Copies the class and device under the lock so the caller can use them after unlocking. A
// detached service gives kIOReturnNoDevice.
IOReturn serviceTarget(io_service_t service, const char* caller, DeviceTarget& target)
{
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    Service* s = r.findService(service, caller);
    if (s == nullptr)
        return kIOReturnBadArgument;
    if (!s->attached)
        return kIOReturnNoDevice;
    target = DeviceTarget{s->className, s->device};
    return kIOReturnSuccess;
}

IOReturn connectionTarget(io_connect_t connection, const char* caller, DeviceTarget& target)
{
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    auto* c = r.findAs<Connection>(connection, ObjectKind::Connection, caller);
    if (c == nullptr)
        return kIOReturnBadArgument;
    target = DeviceTarget{c->className, c->device};
    return kIOReturnSuccess;
}

io_object_t Registry::add(IOObject* object)
{
    // Names grow by 4 with each object, and nextName only increases here, so a released name is
    // not handed out again by this code.
    object->name = nextName;
    nextName += 4;
    objects.emplace(object->name, object);
    detail::countCreated(object->kind);
    return object->name;
}

IOObject* Registry::find(io_object_t name, const char* caller)
{
    auto it = objects.find(name);
    if (it != objects.end())
        return it->second;
    // Names of released objects are remembered, so using one aborts instead of quietly failing;
    // names never issued give null.
    auto f = freed.find(name);
    if (f != freed.end())
        fatal("%s on %s 0x%x, which was already released: over-release or use after release", caller,
              testing::kindName(f->second), name);
    return nullptr;
}

void Registry::release(IOObject* object)
{
    if (--object->refs > 0)
        return;
    objects.erase(object->name);
    // The freed entry records the kind for the abort message in find.
    freed.emplace(object->name, object->kind);
    detail::countFreed(object->kind);
    delete object;
}

Service* Registry::findService(io_object_t name, const char* caller)
{
    auto* n = findAs<ServiceName>(name, ObjectKind::Service, caller);
    return n != nullptr ? n->service : nullptr;
}

io_object_t Registry::handOut(Service* service)
{
    // A service has one name at a time. Handing it out again adds a reference to that name, so
    // each return from IOIteratorNext needs its own release.
    if (service->name != nullptr) {
        retain(service->name);
        return service->name->name;
    }
    return add(new ServiceName(service));
}

void Registry::letGo(Service* service)
{
    // The service is freed once its last hold, whether from the registry, a name or a queue, is
    // let go.
    if (--service->holds == 0)
        delete service;
}

void Registry::queue(Iterator* iterator, Service* service)
{
    // The queue holds the service until IOIteratorNext hands it out or the iterator is destroyed.
    hold(service);
    iterator->queue.push_back(service);
    // Only an armed iterator signals; one that has not yet drained its queue to empty gets no new
    // wakeups.
    if (iterator->armed && iterator->port != nullptr)
        detail::signalSource(iterator->port->source);
}

void Registry::terminate(std::uint64_t attachment)
{
    auto it = attached.find(attachment);
    if (it == attached.end())
        return;
    std::vector<Service*> services = std::move(it->second);
    attached.erase(it);
    for (Service* s : services) {
        // The services stay alive, detached, while a name or queue still holds them; later calls
        // through them see kIOReturnNoDevice.
        s->attached = false;
        for (Iterator* n : std::vector<Iterator*>(iterators))
            if (n->terminate && n->port != nullptr && matches(*n, *s))
                queue(n, s);
        letGo(s);   // the registry's own hold
    }
}

void Registry::reconcile()
{
    static std::once_flag listening;
    // Registered once, so each later bus change reruns reconcile.
    std::call_once(listening, [] {
        usbsim::Bus::instance().addListener([](const usbsim::Attachment&, bool) { Registry::get().reconcile(); });
    });

    usbsim::Bus& bus = usbsim::Bus::instance();   // may run due events, which call back here
    const std::vector<usbsim::Attachment> now = bus.attachments();

    std::vector<usbsim::Attachment> fresh;
    {
        std::lock_guard lock(mutex);
        // seen ids are never removed, so each attachment gets services built at most once.
        for (const auto& a : now)
            if (!seen.count(a.id))
                fresh.push_back(a);
    }

    // Asked without the lock: a device model may take locks of its own.
    struct Found {
        usbsim::Attachment attachment;
        DeviceRef ref;
        std::vector<std::string> classes;
    };
    std::vector<Found> found;
    // Device models are asked for their IDs and extra classes outside the registry lock.
    for (const auto& a : fresh) {
        if (!a.device)
            continue;
        Found f{a, DeviceRef{a.id, a.device, a.device->vendorId(), a.device->productId(), a.device->releaseNumber()},
                {"IOUSBDevice"}};
        for (auto& c : a.device->extraServiceClasses())
            f.classes.push_back(std::move(c));
        found.push_back(std::move(f));
    }

    std::lock_guard lock(mutex);
    for (auto& f : found) {
        // Checked again under the lock, since another reconcile may have handled this id between
        // the two locked sections.
        if (!seen.insert(f.attachment.id).second)
            continue;
        // The id stays in seen, so an attachment that has already gone never gets services.
        if (!bus.isAttached(f.attachment.id))
            continue;   // came and went before we looked
        auto& services = attached[f.attachment.id];
        for (const auto& c : f.classes) {
            // One service per class: IOUSBDevice, then each extra class the model names. Each new
            // service is queued on every first-match iterator it matches.
            auto* s = new Service;
            s->className = c;
            s->device = f.ref;
            services.push_back(s);
            for (Iterator* n : std::vector<Iterator*>(iterators))
                if (!n->terminate && n->port != nullptr && matches(*n, *s))
                    queue(n, s);
        }
    }
    std::set<std::uint64_t> present;
    for (const auto& a : now)
        present.insert(a.id);
    std::vector<std::uint64_t> gone;
    // An attachment is terminated only when it is both missing from the snapshot and reported
    // detached now.
    for (const auto& [id, services] : attached)
        if (!present.count(id) && !bus.isAttached(id))
            gone.push_back(id);
    for (auto id : gone)
        terminate(id);
}

// Perform of each notification port's source. Under the lock it disarms each iterator with queued
// services and retains it; callbacks then run unlocked, so they can call IOIteratorNext and
// IOObjectRelease.
void Registry::deliver(qx_CFRunLoopSource* source)
{
    struct Call {
        IOServiceMatchingCallback callback;
        void* refCon;
        Iterator* iterator;
    };
    std::vector<Call> calls;
    {
        std::lock_guard lock(mutex);
        auto port = std::find_if(ports.begin(), ports.end(), [&](auto* p) { return p->source == source; });
        if (port == ports.end())
            return;
        for (Iterator* it : (*port)->iterators) {
            if (it->armed && !it->queue.empty()) {
                // An iterator stays disarmed until IOIteratorNext finds its queue empty, so a
                // callback that does not drain it gets no further calls.
                it->armed = false;   // until the callback has emptied it again
                retain(it);
                calls.push_back({it->callback, it->refCon, it});
            }
        }
    }
    for (const auto& c : calls) {
        if (c.callback != nullptr)
            c.callback(c.refCon, c.iterator->name);
        std::lock_guard lock(mutex);
        // Released under the lock because the last release runs the Iterator destructor, which
        // expects the lock held.
        release(c.iterator);
    }
}

} // namespace qxplatform::iokit

namespace {

// Retain or release of a service, an iterator or a connection; main-port
// rights go back through mach_port_deallocate instead.
kern_return_t changeReferences(io_object_t object, const char* caller, void (Registry::*change)(IOObject*))
{
    if (auto fault = injectedFault(caller))
        return *fault;
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    IOObject* o = r.find(object, caller);
    // Port names go back through mach_port_deallocate; here they are rejected as bad arguments.
    if (o == nullptr || o->kind == ObjectKind::Port)
        return kIOReturnBadArgument;
    (r.*change)(o);
    return kIOReturnSuccess;
}

} // namespace

extern "C" {

kern_return_t IOMainPort(mach_port_t, mach_port_t* mainPort)
{
    if (auto fault = injectedFault("IOMainPort"))
        return *fault;
    if (mainPort == nullptr)
        return kIOReturnBadArgument;
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    *mainPort = r.add(new Port);
    return KERN_SUCCESS;
}

mach_port_t mach_task_self(void)
{
    return kTaskSelf;
}

kern_return_t mach_port_deallocate(ipc_space_t task, mach_port_name_t name)
{
    if (auto fault = injectedFault("mach_port_deallocate"))
        return *fault;
    // Checks run in order: a wrong task gives KERN_INVALID_ARGUMENT, an unknown name gives
    // KERN_INVALID_NAME, and a live name that is not a port gives KERN_INVALID_RIGHT.
    if (task != kTaskSelf)
        return KERN_INVALID_ARGUMENT;
    if (name == kTaskSelf)
        return KERN_SUCCESS;   // the task's own name holds no counted reference
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    IOObject* o = r.find(name, "mach_port_deallocate");
    if (o == nullptr)
        return KERN_INVALID_NAME;
    if (o->kind != ObjectKind::Port)
        return KERN_INVALID_RIGHT;
    r.release(o);
    return KERN_SUCCESS;
}

kern_return_t IOObjectRetain(io_object_t object)
{
    return changeReferences(object, "IOObjectRetain", &Registry::retain);
}

kern_return_t IOObjectRelease(io_object_t object)
{
    return changeReferences(object, "IOObjectRelease", &Registry::release);
}

CFMutableDictionaryRef IOServiceMatching(const char* name)
{
    if (injectedFault("IOServiceMatching") || name == nullptr)
        return nullptr;
    auto units = detail::strictUtf16(name);
    if (!units)
        return nullptr;
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (dict == nullptr)
        return nullptr;
    CFStringRef value = detail::makeString(std::move(*units));
    // The caller owns the dictionary, which carries the class under the provider-class key that
    // IOServiceAddMatchingNotification reads.
    CFDictionarySetValue(dict, qx_CFStringMakeConstant(kIOProviderClassKey), value);
    CFRelease(value);
    return dict;
}

IONotificationPortRef IONotificationPortCreate(mach_port_t mainPort)
{
    if (injectedFault("IONotificationPortCreate"))
        return nullptr;
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    // MACH_PORT_NULL is accepted. Any other value must name a live Port, or the result is null.
    if (mainPort != MACH_PORT_NULL) {
        IOObject* o = r.find(mainPort, "IONotificationPortCreate");
        if (o == nullptr || o->kind != ObjectKind::Port)
            return nullptr;
    }
    auto* port = new qx_IONotificationPort;
    port->source = detail::enter(
        new qx_CFRunLoopSource([](qx_CFRunLoopSource* source) { Registry::get().deliver(source); }));
    r.ports.insert(port);
    // An address reused for a new port is dropped from destroyedPorts, so it is not reported as
    // destroyed.
    r.destroyedPorts.erase(port);
    detail::countCreated(ObjectKind::NotificationPort);
    return port;
}

void IONotificationPortDestroy(IONotificationPortRef notify)
{
    Registry& r = Registry::get();
    qx_CFRunLoopSource* source = nullptr;
    {
        std::lock_guard lock(r.mutex);
        if (!r.ports.count(notify))
            fatal("IONotificationPortDestroy on %s notification port %p",
                  r.destroyedPorts.count(notify) ? "an already destroyed" : "an unknown", static_cast<void*>(notify));
        r.ports.erase(notify);
        r.destroyedPorts.insert(notify);
        // Its iterators live on without a port. queue no longer signals for them, and reconcile
        // and terminate skip them.
        for (Iterator* it : notify->iterators)
            it->port = nullptr;
        source = notify->source;
    }
    // Takes the source out of every run loop and drops any pending signal before the creation
    // reference is released.
    detail::invalidateSource(source);
    CFRelease(source);
    detail::countFreed(ObjectKind::NotificationPort);
    delete notify;
}

CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify)
{
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    if (!r.ports.count(notify))
        fatal("IONotificationPortGetRunLoopSource on %s notification port %p",
              r.destroyedPorts.count(notify) ? "a destroyed" : "an unknown", static_cast<void*>(notify));
    return notify->source;
}

kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort, const char* notificationType,
                                               CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                               void* refCon, io_iterator_t* notification)
{
    // The dictionary's reference is consumed on every path.
    auto consume = [&](kern_return_t result) {
        if (matching != nullptr)
            CFRelease(matching);
        return result;
    };
    if (auto fault = injectedFault("IOServiceAddMatchingNotification"))
        return consume(*fault);
    if (matching == nullptr || notificationType == nullptr || notification == nullptr)
        return consume(kIOReturnBadArgument);
    const std::string type = notificationType;
    const bool terminate = type == kIOTerminatedNotification;
    if (!terminate && type != kIOFirstMatchNotification)
        return consume(kIOReturnUnsupported);
    if (CFGetTypeID(matching) != CFDictionaryGetTypeID())
        return consume(kIOReturnBadArgument);

    auto* it = new Iterator;
    it->terminate = terminate;
    it->className = utf8Of(CFDictionaryGetValue(matching, qx_CFStringMakeConstant(kIOProviderClassKey)));
    it->vendor = numberOf(matching, "idVendor");
    it->product = numberOf(matching, "idProduct");
    it->callback = callback;
    it->refCon = refCon;
    it->matching = matching;

    Registry& r = Registry::get();
    // Runs before the lock is taken, because reconcile takes the lock itself and may call into
    // device models.
    r.reconcile();
    std::lock_guard lock(r.mutex);
    if (!r.ports.count(notifyPort)) {
        // Cleared so the destructor does not release the dictionary as well; consume releases it
        // once.
        it->matching = nullptr;
        delete it;
        return consume(kIOReturnBadArgument);
    }
    it->port = notifyPort;
    r.add(it);
    r.iterators.push_back(it);
    notifyPort->iterators.push_back(it);
    // A first-match iterator is primed with every matching service already present. A terminated
    // iterator sees only detachments that happen later.
    if (!terminate) {
        for (auto& [id, services] : r.attached)
            for (Service* s : services)
                if (matches(*it, *s))
                    r.queue(it, s);
    }
    *notification = it->name;
    return kIOReturnSuccess;
}

io_object_t IOIteratorNext(io_iterator_t iterator)
{
    if (injectedFault("IOIteratorNext"))
        return IO_OBJECT_NULL;
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    auto* it = r.findAs<Iterator>(iterator, ObjectKind::Iterator, "IOIteratorNext");
    if (it == nullptr)
        return IO_OBJECT_NULL;
    // An empty queue arms the iterator, so the next queued service signals its port.
    if (it->queue.empty()) {
        it->armed = true;
        return IO_OBJECT_NULL;
    }
    Service* s = it->queue.front();
    it->queue.pop_front();
    const io_object_t name = r.handOut(s);
    // The name now holds the service, so the queue's hold is given back.
    r.letGo(s);   // the queue's hold; the name holds the service now
    return name;
}

} // extern "C"

namespace qxplatform::testing {

std::uint32_t ioRetainCount(io_object_t object)
{
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    auto it = r.objects.find(object);
    // Gives 0 for released or unknown names instead of aborting.
    return it == r.objects.end() ? 0 : it->second->refs;
}

namespace {

// The service behind a live name, without the abort of a dead one: tests ask
// about names they may already have given back.
const Service* serviceNamed(Registry& r, io_service_t name)
{
    auto it = r.objects.find(name);
    if (it == r.objects.end() || it->second->kind != ObjectKind::Service)
        return nullptr;
    return static_cast<ServiceName*>(it->second)->service;
}

} // namespace

std::string serviceClass(io_service_t service)
{
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    const Service* s = serviceNamed(r, service);
    return s != nullptr ? s->className : std::string();
}

bool serviceAttached(io_service_t service)
{
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    const Service* s = serviceNamed(r, service);
    return s != nullptr && s->attached;
}

std::uint64_t serviceAttachment(io_service_t service)
{
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    const Service* s = serviceNamed(r, service);
    // A dead or non-service name gives attachment 0.
    return s != nullptr ? s->device.attachment : 0;
}

} // namespace qxplatform::testing
