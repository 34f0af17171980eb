// The plug-in of an "IOUSBDevice" service and the USB device interface it
// hands out. Both are COM-style objects: what the caller holds is a pointer
// to the object's first member, a pointer to its method table, and every
// method gets that pointer back as its first argument.
//
// Neither object takes a reference on its service: what a caller sees in the
// service's retain count is only what it took itself. Both remember the bus
// attachment instead, and requests fail with kIOReturnNoDevice once it is gone.
#include "iokit_internal.h"

#include <algorithm>
#include <cstring>

using namespace qxplatform;
using namespace qxplatform::iokit;
using detail::fatal;
using detail::injectedFault;

namespace {

struct PlugIn {
    IOCFPlugInInterface* table;   // first: the caller's handle is its address
    ULONG refs;
    DeviceRef device;
};

struct DeviceInterface {
    IOUSBDeviceInterface942* table;
    ULONG refs;
    DeviceRef device;
    bool configLoaded;
    std::vector<std::uint8_t> config;   // owned; handed out by GetConfigurationDescriptorPtr
};

bool sameUUID(const CFUUIDBytes& a, CFUUIDRef b)
{
    const CFUUIDBytes bytes = CFUUIDGetUUIDBytes(b);
    return std::memcmp(&a, &bytes, sizeof a) == 0;
}

// The object behind a method's first argument; aborts when it is not a live
// object of that kind (a call after the last Release).
template <class T>
T* live(void* self, ObjectKind kind, const char* method)
{
    Registry& r = Registry::get();
    auto it = r.comLive.find(self);
    if (it == r.comLive.end() || it->second != kind) {
        auto f = r.comFreed.find(self);
        if (f != r.comFreed.end())
            fatal("%s on %s %p, which was already released: over-release or use after release", method,
                  testing::kindName(f->second), self);
        fatal("%s on %p, which is no live %s", method, self, testing::kindName(kind));
    }
    return static_cast<T*>(self);
}

template <class T>
void enterCom(T* object, ObjectKind kind)
{
    Registry& r = Registry::get();
    r.comFreed.erase(object);
    r.comLive.emplace(object, kind);
    detail::countCreated(kind);
}

template <class T>
ULONG releaseCom(void* self, ObjectKind kind, const char* method)
{
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    T* object = live<T>(self, kind, method);
    const ULONG left = --object->refs;
    if (left == 0) {
        r.comLive.erase(self);
        r.comFreed[self] = kind;
        detail::countFreed(kind);
        delete object;
    }
    return left;
}

template <class T>
ULONG addRefCom(void* self, ObjectKind kind, const char* method)
{
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    return ++live<T>(self, kind, method)->refs;
}

DeviceRef deviceOf(void* self, const char* method)
{
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    return live<DeviceInterface>(self, ObjectKind::DeviceInterface, method)->device;
}

// ---- Device interface --------------------------------------------------------

extern IOUSBDeviceInterface942 g_deviceTable;

HRESULT deviceQueryInterface(void* self, REFIID iid, LPVOID* ppv)
{
    deviceOf(self, "QueryInterface");
    if (auto fault = injectedFault("QueryInterface"))
        return *fault;
    if (ppv == nullptr)
        return E_NOINTERFACE;
    if (sameUUID(iid, kIOUSBDeviceInterfaceID942)) {
        addRefCom<DeviceInterface>(self, ObjectKind::DeviceInterface, "QueryInterface");
        *ppv = self;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG deviceAddRef(void* self)
{
    return addRefCom<DeviceInterface>(self, ObjectKind::DeviceInterface, "AddRef");
}

ULONG deviceRelease(void* self)
{
    return releaseCom<DeviceInterface>(self, ObjectKind::DeviceInterface, "Release");
}

// One field of the device's identity as enumerated: known even after the
// device has gone.
IOReturn getIdentity(void* self, const char* method, UInt16* value, std::uint16_t DeviceRef::*field)
{
    const DeviceRef d = deviceOf(self, method);
    if (auto fault = injectedFault(method))
        return *fault;
    if (value == nullptr)
        return kIOReturnBadArgument;
    *value = d.*field;
    return kIOReturnSuccess;
}

IOReturn getDeviceVendor(void* self, UInt16* value)
{
    return getIdentity(self, "GetDeviceVendor", value, &DeviceRef::vendor);
}

IOReturn getDeviceProduct(void* self, UInt16* value)
{
    return getIdentity(self, "GetDeviceProduct", value, &DeviceRef::product);
}

IOReturn getDeviceReleaseNumber(void* self, UInt16* value)
{
    return getIdentity(self, "GetDeviceReleaseNumber", value, &DeviceRef::release);
}

IOReturn getConfigurationDescriptorPtr(void* self, UInt8 configIndex, IOUSBConfigurationDescriptorPtr* desc)
{
    const DeviceRef d = deviceOf(self, "GetConfigurationDescriptorPtr");
    if (auto fault = injectedFault("GetConfigurationDescriptorPtr"))
        return *fault;
    if (desc == nullptr)
        return kIOReturnBadArgument;
    if (configIndex != 0)
        return kIOUSBConfigNotFound;
    if (!attachmentPresent(d.attachment))
        return kIOReturnNoDevice;
    std::vector<std::uint8_t> bytes = d.device->configurationDescriptor();   // without the lock
    if (bytes.empty())
        return kIOUSBConfigNotFound;

    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    auto* di = live<DeviceInterface>(self, ObjectKind::DeviceInterface, "GetConfigurationDescriptorPtr");
    if (!di->configLoaded) {
        // The platform's buffer always holds the wTotalLength bytes it read,
        // however odd the device's answer. Zeros stand in for what a short
        // device answer lacks, so a reader that trusts wTotalLength stays
        // inside the buffer and meets a zero length where the data ends.
        std::size_t size = std::max<std::size_t>(bytes.size(), sizeof(IOUSBConfigurationDescriptor));
        if (bytes.size() >= 4)
            size = std::max<std::size_t>(size, static_cast<std::size_t>(bytes[2] | (bytes[3] << 8)));
        bytes.resize(size, 0);
        di->config = std::move(bytes);
        di->configLoaded = true;
    }
    *desc = reinterpret_cast<IOUSBConfigurationDescriptorPtr>(di->config.data());
    return kIOReturnSuccess;
}

IOReturn request(void* self, const char* method, UInt8 bmRequestType, UInt8 bRequest, UInt16 wValue,
                 UInt16 wIndex, UInt16 wLength, void* pData, UInt32* wLenDone, UInt32 timeoutMs)
{
    const DeviceRef d = deviceOf(self, method);
    if (auto fault = injectedFault(method))
        return *fault;
    if (wLength > 0 && pData == nullptr)
        return kIOReturnBadArgument;
    if (!attachmentPresent(d.attachment))
        return kIOReturnNoDevice;

    // The device works on a copy, so that whatever it does, the caller's
    // buffer sees at most wLength bytes and, for a read, only a success's data.
    const bool in = (bmRequestType & 0x80) != 0;
    std::vector<std::uint8_t> data(wLength);
    if (!in && wLength > 0)
        std::memcpy(data.data(), pData, wLength);
    usbsim::Setup setup;
    setup.bmRequestType = bmRequestType;
    setup.bRequest = bRequest;
    setup.wValue = wValue;
    setup.wIndex = wIndex;
    setup.wLength = wLength;
    std::uint32_t done = 0;
    const std::int32_t result = d.device->controlRequest(setup, data.data(), done, timeoutMs);
    if (result != kIOReturnSuccess)
        return result;
    done = std::min<std::uint32_t>(done, wLength);
    if (in && done > 0)
        std::memcpy(pData, data.data(), done);
    *wLenDone = done;
    return kIOReturnSuccess;
}

IOReturn deviceRequest(void* self, IOUSBDevRequest* req)
{
    if (req == nullptr) {
        deviceOf(self, "DeviceRequest");
        return kIOReturnBadArgument;
    }
    return request(self, "DeviceRequest", req->bmRequestType, req->bRequest, req->wValue, req->wIndex,
                   req->wLength, req->pData, &req->wLenDone, 0);
}

IOReturn deviceRequestTO(void* self, IOUSBDevRequestTO* req)
{
    if (req == nullptr) {
        deviceOf(self, "DeviceRequestTO");
        return kIOReturnBadArgument;
    }
    const UInt32 timeout = req->completionTimeout != 0 ? req->completionTimeout : req->noDataTimeout;
    return request(self, "DeviceRequestTO", req->bmRequestType, req->bRequest, req->wValue, req->wIndex,
                   req->wLength, req->pData, &req->wLenDone, timeout);
}

IOUSBDeviceInterface942 g_deviceTable = {
    nullptr, deviceQueryInterface, deviceAddRef, deviceRelease,
    getDeviceVendor, getDeviceProduct, getDeviceReleaseNumber, getConfigurationDescriptorPtr,
    deviceRequest, deviceRequestTO, {},
};

// ---- Plug-in -------------------------------------------------------------------

HRESULT plugInQueryInterface(void* self, REFIID iid, LPVOID* ppv)
{
    Registry& r = Registry::get();
    DeviceRef device;
    {
        std::lock_guard lock(r.mutex);
        device = live<PlugIn>(self, ObjectKind::PlugInInterface, "QueryInterface")->device;
    }
    if (auto fault = injectedFault("QueryInterface"))
        return *fault;
    if (ppv == nullptr)
        return E_NOINTERFACE;
    if (sameUUID(iid, kIOUSBDeviceInterfaceID942)) {
        auto* di = new DeviceInterface{&g_deviceTable, 1, device, false, {}};
        std::lock_guard lock(r.mutex);
        enterCom(di, ObjectKind::DeviceInterface);
        *ppv = di;
        return S_OK;
    }
    if (sameUUID(iid, kIOCFPlugInInterfaceID)) {
        addRefCom<PlugIn>(self, ObjectKind::PlugInInterface, "QueryInterface");
        *ppv = self;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG plugInAddRef(void* self)
{
    return addRefCom<PlugIn>(self, ObjectKind::PlugInInterface, "AddRef");
}

ULONG plugInRelease(void* self)
{
    return releaseCom<PlugIn>(self, ObjectKind::PlugInInterface, "Release");
}

IOCFPlugInInterface g_plugInTable = {nullptr, plugInQueryInterface, plugInAddRef, plugInRelease, 1, 0};

} // namespace

extern "C" kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, CFUUIDRef pluginType,
                                                           CFUUIDRef interfaceType,
                                                           IOCFPlugInInterface*** theInterface, SInt32* theScore)
{
    if (auto fault = injectedFault("IOCreatePlugInInterfaceForService"))
        return *fault;
    if (theInterface == nullptr || theScore == nullptr || pluginType == nullptr || interfaceType == nullptr)
        return kIOReturnBadArgument;
    if (!CFEqual(pluginType, kIOUSBDeviceUserClientTypeID) || !CFEqual(interfaceType, kIOCFPlugInInterfaceID))
        return kIOReturnUnsupported;

    DeviceTarget target;
    if (const IOReturn status = serviceTarget(service, "IOCreatePlugInInterfaceForService", target);
        status != kIOReturnSuccess)
        return status;
    if (target.className != "IOUSBDevice")
        return kIOReturnUnsupported;
    if (!attachmentPresent(target.device.attachment))
        return kIOReturnNoDevice;
    auto* plugIn = new PlugIn{&g_plugInTable, 1, std::move(target.device)};
    Registry& r = Registry::get();
    std::lock_guard lock(r.mutex);
    enterCom(plugIn, ObjectKind::PlugInInterface);
    *theInterface = reinterpret_cast<IOCFPlugInInterface**>(plugIn);
    *theScore = 0;
    return kIOReturnSuccess;
}
