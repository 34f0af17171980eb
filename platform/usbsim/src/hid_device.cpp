/*
 * Simulates a HID-class USB device that answers standard descriptor requests from its settings and
 * serves a property map for one registry class. Control requests pass through the device's
 * request-fault table first. The property map can be replaced at runtime and is guarded by mutex_.
 */
#include "usbsim/hid_device.h"

#include "usbsim/descriptors.h"

namespace usbsim {

std::shared_ptr<HidDevice> HidDevice::create(HidSettings settings)
{
    return std::shared_ptr<HidDevice>(new HidDevice(std::move(settings)));
}

PropertyMap HidDevice::standardProperties(const HidSettings& s)
{
    return PropertyMap{
        {"VendorID", std::int64_t{s.vendorId}},
        {"ProductID", std::int64_t{s.productId}},
        {"VersionNumber", std::int64_t{s.releaseNumber}},
        {"Manufacturer", s.manufacturer},
        {"Product", s.product},
        {"SerialNumber", s.serialNumber},
    };
}

HidDevice::HidDevice(HidSettings settings)
    : settings_(std::move(settings)),
      properties_(settings_.properties ? settings_.properties : standardProperties(settings_))
{
}

std::vector<std::uint8_t> HidDevice::configurationDescriptor() const
{
    auto cfg = beginConfiguration(1);
    appendInterface(cfg, 0, 0, 1, 0x03, 0x00, 0x00);
    // HID class descriptor: length 9, type 0x21, bcdHID 1.11, no country code, and one report
    // descriptor of 0x0020 = 32 bytes.
    const std::uint8_t hid[] = {9, 0x21, 0x11, 0x01, 0x00, 0x01, 0x22, 0x20, 0x00};   // HID 1.11
    cfg.insert(cfg.end(), std::begin(hid), std::end(hid));
    // A single interrupt IN endpoint, 0x81, with 64-byte packets.
    appendEndpoint(cfg, 0x81, 0x03, 64);
    finishConfiguration(cfg);
    return cfg;
}

std::int32_t HidDevice::controlRequest(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                       std::uint32_t /*timeoutMs*/)
{
    return serveRequest(faults_.match(setup), setup, data, lenDone, [&](std::uint8_t* buffer, std::uint32_t& len) {
        return answerGetDescriptor(
            setup, buffer, len,
            {makeDeviceDescriptor(settings_.vendorId, settings_.productId, settings_.releaseNumber, 1, 2, 3),
             configurationDescriptor(), settings_.manufacturer, settings_.product, settings_.serialNumber});
    });
}

std::optional<PropertyMap> HidDevice::registryProperties(const std::string& className) const
{
    // Any other class name gets no properties and is not counted as a read.
    if (className != serviceClass)
        return std::nullopt;
    ++propertyReads_;
    std::lock_guard lock(mutex_);
    return properties_;
}

void HidDevice::setProperties(std::optional<PropertyMap> properties)
{
    std::lock_guard lock(mutex_);
    // Passing nullopt makes registryProperties return nothing, even for the matching class.
    properties_ = std::move(properties);
}

} // namespace usbsim
