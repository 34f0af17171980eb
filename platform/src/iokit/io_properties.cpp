// Registry properties of a service, as a fresh CoreFoundation dictionary.
// An "IOUSBDevice" service always has idVendor, idProduct and bcdDevice;
// everything else comes from the device model.
#include "iokit_internal.h"

using namespace qxplatform;
using namespace qxplatform::iokit;
using detail::injectedFault;

namespace {

// A key or text value with no CFString form is skipped without error, as is a number
// CFNumberCreate fails to make. Both objects are released after insertion because the kCFType
// callbacks give the dictionary its own references.
void put(CFMutableDictionaryRef dict, const std::string& key, const usbsim::PropertyValue& value)
{
    auto keyUnits = detail::strictUtf16(key);
    if (!keyUnits)
        return;
    CFTypeRef cfValue = nullptr;
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        cfValue = CFNumberCreate(nullptr, kCFNumberSInt64Type, number);
    } else {
        auto units = detail::strictUtf16(std::get<std::string>(value));
        if (!units)
            return;   // a model's text that is not UTF-8 has no CFString form
        cfValue = detail::makeString(std::move(*units));
    }
    if (cfValue == nullptr)
        return;
    CFStringRef cfKey = detail::makeString(std::move(*keyUnits));
    CFDictionarySetValue(dict, cfKey, cfValue);
    CFRelease(cfKey);
    CFRelease(cfValue);
}

} // namespace

extern "C" kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry,
                                                           CFMutableDictionaryRef* properties, CFAllocatorRef,
                                                           IOOptionBits)
{
    if (auto fault = injectedFault("IORegistryEntryCreateCFProperties"))
        return *fault;
    if (properties == nullptr)
        return kIOReturnBadArgument;
    *properties = nullptr;

    DeviceTarget target;
    if (const IOReturn status = serviceTarget(entry, "IORegistryEntryCreateCFProperties", target);
        status != kIOReturnSuccess)
        return status;
    const std::string& className = target.className;
    const DeviceRef& device = target.device;

    usbsim::PropertyMap values;
    // Every IOUSBDevice service reports these three numbers, taken from the device reference fixed
    // when the service was made.
    if (className == "IOUSBDevice") {
        values["idVendor"] = std::int64_t{device.vendor};
        values["idProduct"] = std::int64_t{device.product};
        values["bcdDevice"] = std::int64_t{device.release};
    }
    // Model properties overwrite the built-in values under the same key. A class other than
    // IOUSBDevice with no model properties gives kIOReturnNotFound.
    if (auto extra = device.device->registryProperties(className)) {
        for (auto& [key, value] : *extra)
            values[key] = value;
    } else if (className != "IOUSBDevice") {
        return kIOReturnNotFound;
    }

    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (dict == nullptr)
        return kIOReturnNoMemory;
    for (const auto& [key, value] : values)
        put(dict, key, value);
    *properties = dict;
    return kIOReturnSuccess;
}
