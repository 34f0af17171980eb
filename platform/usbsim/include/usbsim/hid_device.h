#pragma once
// A virtual HID device: an "IOUSBDevice" with an "IOHIDDevice" service beside
// it whose registry properties the test chooses (numbers or texts, also of the
// wrong type, such as a text "VendorID").
#include "usbsim/request_fault.h"
#include "usbsim/virtual_device.h"

#include <atomic>
#include <mutex>
#include <string>

namespace usbsim {

struct HidSettings {
    std::uint16_t vendorId = 0xF1A7;
    std::uint16_t productId = 0x1600;
    std::uint16_t releaseNumber = 0x0100;
    std::string manufacturer = "Quorvex";
    std::string product = "Quorvex HID";
    std::string serialNumber = "HID-000001";
    // The "IOHIDDevice" service's properties; unset: the usual six keys from the values above.
    std::optional<PropertyMap> properties;
};

class HidDevice : public VirtualDevice {
public:
    static constexpr const char* serviceClass = "IOHIDDevice";

    static std::shared_ptr<HidDevice> create(HidSettings settings = {});

    // "VendorID", "ProductID", "VersionNumber" as numbers, "Manufacturer",
    // "Product", "SerialNumber" as texts.
    static PropertyMap standardProperties(const HidSettings& settings);

    std::uint16_t vendorId() const override { return settings_.vendorId; }
    std::uint16_t productId() const override { return settings_.productId; }
    std::uint16_t releaseNumber() const override { return settings_.releaseNumber; }
    std::vector<std::uint8_t> configurationDescriptor() const override;
    std::int32_t controlRequest(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                std::uint32_t timeoutMs) override;
    std::vector<std::string> extraServiceClasses() const override { return {serviceClass}; }
    std::optional<PropertyMap> registryProperties(const std::string& className) const override;

    // Test control: change the properties (nullopt: they cannot be read).
    void setProperties(std::optional<PropertyMap> properties);
    void addFault(RequestFault fault) { faults_.add(std::move(fault)); }
    // How often the registry was read, for cache tests.
    unsigned propertyReads() const { return propertyReads_.load(); }

protected:
    explicit HidDevice(HidSettings settings);

private:
    const HidSettings settings_;
    mutable std::mutex mutex_;
    std::optional<PropertyMap> properties_;
    mutable std::atomic<unsigned> propertyReads_{0};
    FaultTable faults_;
};

} // namespace usbsim
