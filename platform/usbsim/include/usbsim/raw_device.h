#pragma once
// A device made of raw descriptor bytes, for descriptor tests and fuzzing:
// whatever the bytes claim (lying lengths, wrong types) is what the host gets.
#include "usbsim/request_fault.h"
#include "usbsim/virtual_device.h"

#include <map>
#include <optional>

namespace usbsim {

struct RawDeviceSettings {
    std::uint16_t vendorId = 0xF1A7;
    std::uint16_t productId = 0x1540;
    std::uint16_t releaseNumber = 0x0031;
    std::vector<std::uint8_t> deviceDescriptor;        // answer of GET_DESCRIPTOR(device)
    std::vector<std::uint8_t> configuration;           // configuration 0, also GetConfigurationDescriptorPtr
    std::map<std::uint8_t, std::vector<std::uint8_t>> strings;   // index -> whole string descriptor
    std::optional<std::uint32_t> replyLimit;           // every answer cut to this many bytes
    std::vector<std::string> extraServiceClasses;
};

class RawDevice : public VirtualDevice {
public:
    static std::shared_ptr<RawDevice> create(RawDeviceSettings settings);

    std::uint16_t vendorId() const override { return settings_.vendorId; }
    std::uint16_t productId() const override { return settings_.productId; }
    std::uint16_t releaseNumber() const override { return settings_.releaseNumber; }
    std::vector<std::uint8_t> configurationDescriptor() const override { return settings_.configuration; }
    std::int32_t controlRequest(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                std::uint32_t timeoutMs) override;
    std::vector<std::string> extraServiceClasses() const override { return settings_.extraServiceClasses; }

    void addFault(RequestFault fault) { faults_.add(std::move(fault)); }

protected:
    explicit RawDevice(RawDeviceSettings settings);

private:
    const RawDeviceSettings settings_;
    FaultTable faults_;
};

} // namespace usbsim
