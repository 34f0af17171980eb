// The macOS platform part of device discovery: IOKit matching notifications
// for the filter's class, the ID comparison in code where the platform's
// matching does not compare, and the identity readers by filter type.
#include "hwio/USBDeviceFactory_mac.h"

#include "hwio/FX2Device.h"
#include "hwio/HIDDevice.h"
#include "hwio/HIDDeviceCache.h"
#include "hwio/USBDeviceInfo.h"
#include "hwio/USBDevice_mac.h"

#include "support/corefoundation/ScopedCFTypeRef.h"

#include <IOKit/IOKitLib.h>
#include <IOKit/usb/IOUSBLib.h>
#include <mach/mach.h>

#include <cstdint>
#include <mutex>
#include <string_view>

namespace QX::HWIO {

namespace {

// The driver class that the maker's audio devices share. Its filters give
// the product, which only the driver can tell, so the IDs are compared in code.
constexpr std::string_view kTavikDriverClass = "xx_tavik_driver_QXUSBAudioDevice";
static_assert(kTavikDriverClass.size() == 32);

// A send right to the IOKit main port, given back when the holder goes.
class MainPort {
public:
    MainPort() { ok = IOMainPort(kIOMainPortDefault, &port) == KERN_SUCCESS; }
    ~MainPort()
    {
        if (ok)
            mach_port_deallocate(mach_task_self(), port);
    }
    MainPort(const MainPort&) = delete;
    MainPort& operator=(const MainPort&) = delete;

    explicit operator bool() const { return ok; }
    mach_port_t get() const { return port; }

private:
    mach_port_t port = MACH_PORT_NULL;
    bool ok = false;
};

// A user-client connection of type 0 to a driver's service, closed when the
// holder goes. get() is 0 when the open failed.
class DriverConnection {
public:
    explicit DriverConnection(io_service_t service)
    {
        if (IOServiceOpen(service, mach_task_self(), 0, &connection) != KERN_SUCCESS)
            connection = 0;
    }
    ~DriverConnection()
    {
        if (connection != 0)
            IOServiceClose(connection);
    }
    DriverConnection(const DriverConnection&) = delete;
    DriverConnection& operator=(const DriverConnection&) = delete;

    io_connect_t get() const { return connection; }

private:
    io_connect_t connection = 0;
};

// Adds key = value as a 32-bit number. False when the number cannot be made.
bool setNumber(CFMutableDictionaryRef dictionary, CFStringRef key, std::uint16_t value)
{
    const SInt32 number = value;
    qx::corefoundation::detail::ScopedCFTypeRef<CFNumberRef> ref(
        CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &number));
    if (ref.m_ref == nullptr)
        return false;
    CFDictionarySetValue(dictionary, key, ref.m_ref);
    return true;
}

} // namespace

bool USBDeviceFactory::OSImpl::initWithDeviceFilter(const USBDeviceFilter& newFilter)
{
    if (newFilter.ioClassName.empty())
        return false;
    const MainPort mainPort;
    if (!mainPort)
        return false;
    CFMutableDictionaryRef matching = IOServiceMatching(newFilter.ioClassName.c_str());
    if (matching == nullptr)
        return false;

    filter = newFilter;
    manualIdFilter = filter.vendorID != 0 || filter.productID != 0;

    // Class rules: which IDs the platform compares, which the code compares,
    // and which reader a match's identity comes from.
    const std::string_view className = filter.ioClassName.view();
    if (className == kTavikDriverClass) {
        filter.type = eUSBDeviceType::FX2;
    } else if (className.size() == kTavikDriverClass.size()) {
        // A product's own driver class names the product already.
        manualIdFilter = false;
    } else if (className == "IOHIDDevice") {
        filter.type = eUSBDeviceType::HID;
    } else if (className == "IOUSBDevice") {
        if (filter.vendorID != 0 && filter.productID != 0) {
            // The platform compares both IDs. Should a number not be made,
            // the code compares them instead rather than report every device.
            manualIdFilter = !(setNumber(matching, CFSTR("idVendor"), filter.vendorID)
                               && setNumber(matching, CFSTR("idProduct"), filter.productID));
        }
    } else {
        manualIdFilter = false;
    }

    notificationPort = IONotificationPortCreate(mainPort.get());
    if (notificationPort == nullptr) {
        CFRelease(matching);
        return false;
    }
    runLoopSource = IONotificationPortGetRunLoopSource(notificationPort);
    if (runLoopSource != nullptr)
        CFRunLoopAddSource(CFRunLoopGetCurrent(), runLoopSource, kCFRunLoopDefaultMode);

    // Each registration consumes one reference of the dictionary, also when
    // it fails.
    CFRetain(matching);
    addedIterator = 0;
    if (IOServiceAddMatchingNotification(notificationPort, kIOFirstMatchNotification, matching, &onDeviceAdded, this,
                                         &addedIterator)
        != KERN_SUCCESS) {
        addedIterator = 0;
        CFRelease(matching);   // the terminate registration's, never made
        return false;
    }
    // Emptying the iterator reports every device present and arms it.
    onDeviceAdded(this, addedIterator);

    removedIterator = 0;
    if (IOServiceAddMatchingNotification(notificationPort, kIOTerminatedNotification, matching, &onDeviceRemoved,
                                         this, &removedIterator)
        != KERN_SUCCESS) {
        removedIterator = 0;
        return false;
    }
    onDeviceRemoved(nullptr, removedIterator);
    return true;
}

void USBDeviceFactory::OSImpl::deInit()
{
    if (runLoopSource != nullptr) {
        CFRunLoopRemoveSource(CFRunLoopGetCurrent(), runLoopSource, kCFRunLoopDefaultMode);
        runLoopSource = nullptr;   // owned by the port
    }
    if (notificationPort != nullptr) {
        IONotificationPortDestroy(notificationPort);
        notificationPort = nullptr;
    }
    if (addedIterator != 0) {
        IOObjectRelease(addedIterator);
        addedIterator = 0;
    }
    if (removedIterator != 0) {
        IOObjectRelease(removedIterator);
        removedIterator = 0;
    }
    for (const auto& entry : seenServices)
        IOObjectRelease(entry.first);
    seenServices.clear();
}

bool USBDeviceFactory::OSImpl::passesIdFilter(io_service_t service) const
{
    // An identity that cannot be read stays zero and fails any non-zero ID.
    USBDeviceInfo info;
    switch (filter.type) {
    case eUSBDeviceType::USB:
    case eUSBDeviceType::DFU:
    case eUSBDeviceType::BD:
        if (IOUSBDeviceInterface942** device = USBDevice::OSImpl::getUSBDeviceInterfaceFor(service)) {
            (*device)->GetDeviceVendor(device, &info.vendorID);
            (*device)->GetDeviceProduct(device, &info.productID);
            (*device)->GetDeviceReleaseNumber(device, &info.versionNumber);
            (*device)->Release(device);
        }
        break;
    case eUSBDeviceType::FX2:
        if (const MainPort mainPort; mainPort) {
            const DriverConnection connection(service);
            TavikUSBDeviceInfo record{};
            if (connection.get() != 0 && FX2Device::OSImpl::getTavikUSBDeviceInfo(connection.get(), record)) {
                info.vendorID = record.vendorID;
                info.productID = record.productID;
                info.versionNumber = record.versionNumber;
            }
        }
        break;
    case eUSBDeviceType::HID:
        HIDDevice::OSImpl::getHIDDeviceInfo(service, info, false);
        break;
    default:
        return false;   // a kind this library cannot read
    }
    if (filter.vendorID != 0 && filter.vendorID != info.vendorID)
        return false;
    if (filter.productID != 0 && filter.productID != info.productID)
        return false;
    return true;
}

void USBDeviceFactory::OSImpl::onDeviceAdded(void* context, io_iterator_t iterator)
{
    auto* self = static_cast<OSImpl*>(context);
    const bool report = self != nullptr && static_cast<bool>(self->owner->onAdded);

    while (io_service_t service = IOIteratorNext(iterator)) {
        if (self == nullptr) {
            IOObjectRelease(service);   // nowhere to keep it
            continue;
        }
        // An entry holds exactly one reference: a service handed over again
        // gives its extra reference straight back.
        auto [entry, inserted] = self->seenServices.try_emplace(service, false);
        if (!inserted) {
            entry->second = false;
            IOObjectRelease(service);
        }
        if (self->manualIdFilter && !self->passesIdFilter(service))
            continue;
        entry->second = true;
        if (report)
            self->owner->onAdded(USBDeviceOSHandle{service}, self->filter);
    }
}

void USBDeviceFactory::OSImpl::onDeviceRemoved(void* context, io_iterator_t iterator)
{
    auto* self = static_cast<OSImpl*>(context);
    const bool report = self != nullptr && static_cast<bool>(self->owner->onRemoved);

    while (io_service_t service = IOIteratorNext(iterator)) {
        if (self != nullptr) {
            auto entry = self->seenServices.find(service);
            if (entry != self->seenServices.end()) {
                if (report && entry->second)
                    self->owner->onRemoved(USBDeviceOSHandle{service}, self->filter);
                IOObjectRelease(entry->first);
                self->seenServices.erase(entry);
            }
        }
        {
            std::lock_guard lock(s_csHIDDeviceInfos);
            s_mapHIDDeviceInfos.erase(service);
        }
        IOObjectRelease(service);
    }
}

bool USBDeviceFactory::getDeviceInfoForOSHandleWithFilter(const USBDeviceOSHandle& handle,
                                                          const USBDeviceFilter& filter, USBDeviceInfo& info,
                                                          bool withStrings)
{
    switch (filter.type) {
    case eUSBDeviceType::USB:
    case eUSBDeviceType::DFU: {
        IOUSBDeviceInterface942** device = USBDevice::OSImpl::getUSBDeviceInterfaceFor(handle.service);
        if (device == nullptr)
            return false;
        const bool ok = USBDevice::OSImpl::getDeviceInfo(device, info, withStrings);
        (*device)->Release(device);
        return ok;
    }
    case eUSBDeviceType::FX2: {
        const MainPort mainPort;
        if (!mainPort)
            return false;
        const DriverConnection connection(handle.service);
        if (connection.get() == 0)
            return false;
        return FX2Device::OSImpl::getDeviceInfo(connection.get(), info, withStrings);
    }
    case eUSBDeviceType::HID:
        // The HID reader reads the texts in any case.
        return HIDDevice::OSImpl::getHIDDeviceInfo(handle.service, info, false);
    default:
        // BD devices are matched like USB devices but not identified here.
        return false;
    }
}

} // namespace QX::HWIO
