#pragma once
// A device served by the maker's kernel driver: beside its "IOUSBDevice" it
// shows the driver's service, whose user client answers method 3 with the
// driver's 110-byte device record. Like the real driver, it answers a version
// of 0 until it has learnt the device's version.
#include "usbsim/request_fault.h"
#include "usbsim/virtual_device.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>

namespace usbsim {

struct DriverSettings {
    std::string serviceClass = "xx_tavik_driver_QXUSBAudioDevice";
    std::uint16_t vendorId = 0xF1A7;
    std::uint16_t productId = 0x1700;
    std::uint16_t versionNumber = 0x0210;
    std::string manufacturer = "Quorvex";
    std::string product = "Quorvex Audio";
    std::string serialNumber = "AUD-000001";
    unsigned zeroVersionAnswers = 0;           // the first N answers carry version 0
    std::optional<unsigned> failOnCall;        // call K (1-based) of method 3 fails...
    std::int32_t failStatus = ioreturn::error; // ...with this status
    bool refuseOpen = false;                   // IOServiceOpen on the driver's service fails
};

class DriverDevice : public VirtualDevice {
public:
    static constexpr std::uint32_t getDeviceInfoSelector = 3;
    static constexpr std::size_t recordSize = 110;

    static std::shared_ptr<DriverDevice> create(DriverSettings settings = {});

    // The driver's record: vendor ID @0, product ID @2, serial number @4,
    // product @37, manufacturer @70 (33 bytes each, zero-ended when shorter,
    // cut to 33 bytes otherwise), version @104; little-endian numbers.
    static std::array<std::uint8_t, recordSize> makeRecord(std::uint16_t vendorId, std::uint16_t productId,
                                                           const std::string& serialNumber,
                                                           const std::string& product,
                                                           const std::string& manufacturer,
                                                           std::uint16_t versionNumber);

    std::uint16_t vendorId() const override { return settings_.vendorId; }
    std::uint16_t productId() const override { return settings_.productId; }
    std::uint16_t releaseNumber() const override { return settings_.versionNumber; }
    std::vector<std::uint8_t> configurationDescriptor() const override;
    std::int32_t controlRequest(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                std::uint32_t timeoutMs) override;
    std::vector<std::string> extraServiceClasses() const override { return {settings_.serviceClass}; }
    std::int32_t userClientCall(const std::string& className, std::uint32_t selector, void* out,
                                std::size_t& outSize) override;
    bool refusesOpen(const std::string& className) const override;

    unsigned calls() const;   // method-3 calls so far

protected:
    explicit DriverDevice(DriverSettings settings);

private:
    const DriverSettings settings_;
    mutable std::mutex mutex_;
    unsigned calls_ = 0;
};

} // namespace usbsim
