#pragma once
// The seam between the IOKit stand-in and the simulated devices.
// A VirtualDevice is one physical device. While plugged it shows up as one
// "IOUSBDevice" service plus the extra services it lists (an "IOHIDDevice",
// a driver's class). A device that re-enumerates (a DFU detach) is unplugged
// and plugged again by its own model, usually with another product ID; each
// plug is a new attachment, so services and interfaces of an earlier
// attachment answer kIOReturnNoDevice.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace usbsim {

// The platform's IOReturn codes, as the stand-in reports them.
namespace ioreturn {
constexpr std::int32_t success = 0;
constexpr std::int32_t error = static_cast<std::int32_t>(0xE00002BC);       // general error
constexpr std::int32_t noDevice = static_cast<std::int32_t>(0xE00002C0);    // device gone
constexpr std::int32_t badArgument = static_cast<std::int32_t>(0xE00002C2);
constexpr std::int32_t notResponding = static_cast<std::int32_t>(0xE00002ED);
constexpr std::int32_t timeout = static_cast<std::int32_t>(0xE00002D6);
constexpr std::int32_t unsupported = static_cast<std::int32_t>(0xE00002C7);
constexpr std::int32_t pipeStalled = static_cast<std::int32_t>(0xE000404F); // STALL on the default pipe
constexpr std::int32_t transactionTimeout = static_cast<std::int32_t>(0xE0004051);
} // namespace ioreturn

struct Setup {
    std::uint8_t bmRequestType = 0;
    std::uint8_t bRequest = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    std::uint16_t wLength = 0;
};

// A registry property value: a number (CFNumber) or a UTF-8 text (CFString).
using PropertyValue = std::variant<std::int64_t, std::string>;
using PropertyMap = std::map<std::string, PropertyValue>;

class VirtualDevice : public std::enable_shared_from_this<VirtualDevice> {
public:
    virtual ~VirtualDevice() = default;

    // What the USB device interface's getters report for the current attachment.
    virtual std::uint16_t vendorId() const = 0;
    virtual std::uint16_t productId() const = 0;
    virtual std::uint16_t releaseNumber() const = 0;

    // Configuration descriptor 0 as raw bytes (wTotalLength bytes, or whatever
    // a malformed test device holds). Empty: GetConfigurationDescriptorPtr fails.
    virtual std::vector<std::uint8_t> configurationDescriptor() const = 0;

    // One request on the default pipe. data has room for setup.wLength bytes.
    // On success sets lenDone to the bytes moved. timeoutMs 0 = no time-out.
    // Called without any bus lock held; a model may unplug itself from here.
    virtual std::int32_t controlRequest(const Setup& setup, std::uint8_t* data,
                                        std::uint32_t& lenDone, std::uint32_t timeoutMs) = 0;

    // IOKit classes of the extra services beside "IOUSBDevice" (e.g. "IOHIDDevice").
    virtual std::vector<std::string> extraServiceClasses() const { return {}; }

    // Registry properties of the service of the given class; nullopt: none
    // (IORegistryEntryCreateCFProperties then fails).
    virtual std::optional<PropertyMap> registryProperties(const std::string& /*className*/) const
    {
        return std::nullopt;
    }

    // User-client method call on the service of the given class (scalar-less,
    // structure output only). Returns the IOReturn; sets outSize on success.
    virtual std::int32_t userClientCall(const std::string& /*className*/, std::uint32_t /*selector*/,
                                        void* /*out*/, std::size_t& /*outSize*/)
    {
        return ioreturn::unsupported;
    }

    // Whether IOServiceOpen on the service of that class is refused.
    virtual bool refusesOpen(const std::string& /*className*/) const { return false; }
};

} // namespace usbsim
