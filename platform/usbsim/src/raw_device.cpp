/*
 * Simulates a device whose descriptors are fixed byte strings taken from its settings. It answers
 * only standard device-to-host GET_DESCRIPTOR and stalls everything else. Request faults are
 * applied around it by serveRequest.
 */
#include "usbsim/raw_device.h"

#include "usbsim/descriptors.h"

#include <algorithm>

namespace usbsim {

std::shared_ptr<RawDevice> RawDevice::create(RawDeviceSettings settings)
{
    return std::shared_ptr<RawDevice>(new RawDevice(std::move(settings)));
}

RawDevice::RawDevice(RawDeviceSettings settings) : settings_(std::move(settings)) {}

std::int32_t RawDevice::controlRequest(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                       std::uint32_t /*timeoutMs*/)
{
    return serveRequest(faults_.match(setup), setup, data, lenDone, [&](std::uint8_t* buffer, std::uint32_t& len) {
        const std::vector<std::uint8_t>* bytes = nullptr;
        if (setup.bmRequestType == 0x80 && setup.bRequest == usb::getDescriptor) {
            const auto index = static_cast<std::uint8_t>(setup.wValue & 0xFF);
            switch (setup.wValue >> 8) {
            case usb::deviceDescriptorType:
                bytes = &settings_.deviceDescriptor;
                break;
            case usb::configurationDescriptorType:
                // Only configuration index 0 exists; any other index stalls.
                if (index == 0)
                    bytes = &settings_.configuration;
                break;
            case usb::stringDescriptorType: {
                // String indexes are looked up exactly as given, including 0, and a missing entry
                // stalls.
                auto it = settings_.strings.find(index);
                if (it != settings_.strings.end())
                    bytes = &it->second;
                break;
            }
            default:
                break;
            }
        }
        if (!bytes)
            return ioreturn::pipeStalled;
        const auto result = answer(setup, buffer, len, *bytes);
        // Caps the reported length after answering. serveRequest copies only len bytes, so the
        // caller sees at most replyLimit bytes even when wLength asks for more.
        if (settings_.replyLimit)
            len = std::min(len, *settings_.replyLimit);
        return result;
    });
}

} // namespace usbsim
