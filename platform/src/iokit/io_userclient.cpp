// User-client connections to a service (a kernel driver's own interface).
#include "iokit_internal.h"

#include <algorithm>
#include <cstring>

using namespace qxplatform;
using namespace qxplatform::iokit;
using detail::injectedFault;

extern "C" {

// Copies the service's class and device under the registry lock through serviceTarget, asks the
// device without the lock, then registers a Connection and returns its new name; the type argument
// is ignored.
kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, UInt32, io_connect_t* connect)
{
    if (auto fault = injectedFault("IOServiceOpen"))
        return *fault;
    // Only the calling task may own the connection; any other task port counts as a bad argument.
    if (connect == nullptr || owningTask != mach_task_self())
        return kIOReturnBadArgument;
    DeviceTarget target;
    if (const IOReturn status = serviceTarget(service, "IOServiceOpen", target); status != kIOReturnSuccess)
        return status;
    if (!attachmentPresent(target.device.attachment))
        return kIOReturnNoDevice;
    // The device can refuse a connection for a given class, and then nothing is created.
    if (target.device.device->refusesOpen(target.className))
        return kIOReturnNotPermitted;
    auto* c = new Connection;
    c->className = std::move(target.className);
    c->device = std::move(target.device);
    Registry& r = Registry::get();
    // The lock is taken only after the device was asked, as the registry's locking rule requires.
    std::lock_guard lock(r.mutex);
    *connect = r.add(c);
    return kIOReturnSuccess;
}

kern_return_t IOServiceClose(io_connect_t connect)
{
    if (auto fault = injectedFault("IOServiceClose"))
        return *fault;
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    // Null covers both a name that was never issued and a live object of another kind; a freed
    // name aborts inside find.
    auto* c = r.findAs<Connection>(connect, ObjectKind::Connection, "IOServiceClose");
    if (c == nullptr)
        return kIOReturnBadArgument;
    r.release(c);
    return kIOReturnSuccess;
}

// Scalar and struct inputs are ignored: only the selector reaches the device, and only struct
// output comes back.
kern_return_t IOConnectCallMethod(mach_port_t connection, UInt32 selector, const UInt64*, UInt32, const void*,
                                  std::size_t, UInt64*, UInt32* outputCnt, void* outputStruct,
                                  std::size_t* outputStructCnt)
{
    if (auto fault = injectedFault("IOConnectCallMethod"))
        return *fault;
    DeviceTarget target;
    if (const IOReturn status = connectionTarget(connection, "IOConnectCallMethod", target);
        status != kIOReturnSuccess)
        return status;
    // A null outputStructCnt means no room, so the device is still called but nothing is copied
    // out.
    const std::size_t room = outputStructCnt != nullptr ? *outputStructCnt : 0;
    if (room > 0 && outputStruct == nullptr)
        return kIOReturnBadArgument;
    if (!attachmentPresent(target.device.attachment))
        return kIOReturnNoDevice;

    // The model writes into a roomy scratch buffer; the caller gets at most
    // the room it offered.
    std::vector<std::uint8_t> scratch(std::max<std::size_t>(room, 4096));
    std::size_t size = room;
    const std::int32_t result =
        target.device.device->userClientCall(target.className, selector, scratch.data(), size);
    if (result != kIOReturnSuccess)
        return result;
    // If the device reports more than the room, the copy is cut to the room: with room 16 and 40
    // reported, 16 bytes are copied and 16 is returned.
    size = std::min(size, room);
    if (size > 0)
        std::memcpy(outputStruct, scratch.data(), size);
    if (outputStructCnt != nullptr)
        *outputStructCnt = size;
    // No scalar outputs are produced, so their count is zero.
    if (outputCnt != nullptr)
        *outputCnt = 0;
    return kIOReturnSuccess;
}

} // extern "C"
