// The macOS platform part of HIDDevice: a HID service's identity from its
// registry properties, cached per service until discovery sees it go.
#include "hwio/HIDDevice.h"
#include "hwio/HIDDeviceCache.h"
#include "hwio/USBDeviceInfo.h"

#include "support/corefoundation/utf8String.h"

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>

#include <memory>
#include <mutex>

namespace QX::HWIO {

namespace {

// Reads a number property into a 16-bit field. The platform gives the IDs as
// wider numbers; a value that does not fit a signed 16-bit number still
// leaves its low 16 bits, which is the unsigned ID.
void readNumber(CFDictionaryRef properties, CFStringRef key, std::uint16_t& field)
{
    const void* value = nullptr;
    if (CFDictionaryGetValueIfPresent(properties, key, &value) && CFGetTypeID(value) == CFNumberGetTypeID())
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt16Type, &field);
}

void readString(CFDictionaryRef properties, CFStringRef key, std::string& field)
{
    const void* value = nullptr;
    if (CFDictionaryGetValueIfPresent(properties, key, &value) && CFGetTypeID(value) == CFStringGetTypeID())
        field = qx::corefoundation::utf8String(static_cast<CFStringRef>(value));
}

} // namespace

bool HIDDevice::OSImpl::getHIDDeviceInfo(std::uint32_t service, USBDeviceInfo& info, bool /*withStrings*/)
{
    // A service read once answers from the cache until it leaves, even when
    // its properties changed meanwhile.
    {
        std::lock_guard lock(s_csHIDDeviceInfos);
        auto it = s_mapHIDDeviceInfos.find(service);
        if (it != s_mapHIDDeviceInfos.end()) {
            info = it->second;
            return true;
        }
    }

    // The registry read runs without the lock; two threads that miss at once
    // both read, and the later store wins.
    {
        CFMutableDictionaryRef properties = nullptr;
        if (IORegistryEntryCreateCFProperties(service, &properties, kCFAllocatorDefault, 0) != KERN_SUCCESS
            || properties == nullptr)
            return false;
        // Released also when a text conversion runs out of memory.
        const std::unique_ptr<const void, decltype(&CFRelease)> release(properties, &CFRelease);

        // Missing or mistyped properties leave the caller's values.
        readNumber(properties, CFSTR("VendorID"), info.vendorID);
        readNumber(properties, CFSTR("ProductID"), info.productID);
        readNumber(properties, CFSTR("VersionNumber"), info.versionNumber);
        readString(properties, CFSTR("Manufacturer"), info.manufacturer);
        readString(properties, CFSTR("Product"), info.product);
        readString(properties, CFSTR("SerialNumber"), info.serialNumber);
    }

    std::lock_guard lock(s_csHIDDeviceInfos);
    s_mapHIDDeviceInfos[service] = info;
    return true;
}

} // namespace QX::HWIO
