/*
 * Simulates a device reached through a driver's user client. It answers GET_DESCRIPTOR from its
 * settings and answers one selector on its service class with a fixed-layout device-information
 * record. Each call on that class and selector is numbered under mutex_, and that number drives
 * the scripted behaviour: one chosen call fails with failStatus, and the first zeroVersionAnswers
 * calls report version 0. calls() reads the counter.
 */
#include "usbsim/driver_device.h"

#include "usbsim/descriptors.h"

#include <algorithm>
#include <cstring>

namespace usbsim {
namespace {

void putText(std::array<std::uint8_t, DriverDevice::recordSize>& r, std::size_t at, const std::string& text)
{
    // Each text field is 33 bytes. A 40-character serial keeps only its first 33 characters.
    constexpr std::size_t field = 33;
    const auto n = std::min(text.size(), field);
    std::memcpy(r.data() + at, text.data(), n);   // the rest of the field stays zero
}

void put16(std::array<std::uint8_t, DriverDevice::recordSize>& r, std::size_t at, std::uint16_t v)
{
    r[at] = static_cast<std::uint8_t>(v);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace

std::shared_ptr<DriverDevice> DriverDevice::create(DriverSettings settings)
{
    return std::shared_ptr<DriverDevice>(new DriverDevice(std::move(settings)));
}

DriverDevice::DriverDevice(DriverSettings settings) : settings_(std::move(settings)) {}

// Layout: vendor ID at 0, product ID at 2, serial at 4, product at 37, manufacturer at 70, and
// version at 104. The 16-bit values are stored low byte first, and byte 103 is always zero.
std::array<std::uint8_t, DriverDevice::recordSize> DriverDevice::makeRecord(
    std::uint16_t vendorId, std::uint16_t productId, const std::string& serialNumber,
    const std::string& product, const std::string& manufacturer, std::uint16_t versionNumber)
{
    std::array<std::uint8_t, recordSize> r{};
    put16(r, 0, vendorId);
    put16(r, 2, productId);
    putText(r, 4, serialNumber);
    putText(r, 37, product);
    putText(r, 70, manufacturer);
    put16(r, 104, versionNumber);
    return r;
}

std::vector<std::uint8_t> DriverDevice::configurationDescriptor() const
{
    // One vendor-specific interface with two bulk endpoints of 512 bytes each: IN 0x82 and OUT
    // 0x02.
    auto cfg = beginConfiguration(1);
    appendInterface(cfg, 0, 0, 2, 0xFF, 0x00, 0x00);
    appendEndpoint(cfg, 0x82, 0x02, 512);
    appendEndpoint(cfg, 0x02, 0x02, 512);
    finishConfiguration(cfg);
    return cfg;
}

std::int32_t DriverDevice::controlRequest(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                          std::uint32_t /*timeoutMs*/)
{
    // The descriptors are rebuilt on every request. The string indices 1, 2 and 3 given to the
    // device descriptor match the strings answerGetDescriptor serves, and the time-out is ignored.
    return answerGetDescriptor(
        setup, data, lenDone,
        {makeDeviceDescriptor(settings_.vendorId, settings_.productId, settings_.versionNumber, 1, 2, 3),
         configurationDescriptor(), settings_.manufacturer, settings_.product, settings_.serialNumber});
}

std::int32_t DriverDevice::userClientCall(const std::string& className, std::uint32_t selector, void* out,
                                          std::size_t& outSize)
{
    if (className != settings_.serviceClass || selector != getDeviceInfoSelector)
        return ioreturn::unsupported;
    // The counter rises before the failure and buffer checks, so a call that fails still takes a
    // number. The first call is number 1.
    unsigned call = 0;
    {
        std::lock_guard lock(mutex_);
        call = ++calls_;
    }
    // With failOnCall set to 2, only the second call fails; the calls before and after it succeed.
    if (settings_.failOnCall && *settings_.failOnCall == call)
        return settings_.failStatus;
    // A call rejected here has already been counted.
    if (!out || outSize < recordSize)
        return ioreturn::badArgument;
    // With zeroVersionAnswers set to 2, calls 1 and 2 report version 0 and call 3 reports
    // versionNumber.
    const std::uint16_t version = call <= settings_.zeroVersionAnswers ? 0 : settings_.versionNumber;
    const auto record = makeRecord(settings_.vendorId, settings_.productId, settings_.serialNumber,
                                   settings_.product, settings_.manufacturer, version);
    std::memcpy(out, record.data(), recordSize);
    outSize = recordSize;
    return ioreturn::success;
}

bool DriverDevice::refusesOpen(const std::string& className) const
{
    // Refusal applies only to the configured service class.
    return className == settings_.serviceClass && settings_.refuseOpen;
}

unsigned DriverDevice::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace usbsim
