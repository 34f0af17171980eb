#pragma once
// A virtual device built from raw descriptor bytes, for the tests of USB
// device access and for the descriptor fuzzer. It answers GET_DESCRIPTOR for
// the device and for string descriptors with exactly the bytes it was given
// (cut to wLength), records every request, and can be told to fail.
#include "hwio/USBDevice.h"
#include "hwio/USBDevice_mac.h"
#include "usbsim/bus.h"
#include "usbsim/virtual_device.h"

#include <IOKit/IOKitLib.h>
#include <mach/mach.h>
#include <qxplatform/testing.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hwiotest {

struct SeenRequest {
    usbsim::Setup setup;
    std::uint32_t timeoutMs;
    std::vector<std::uint8_t> outData;   // host-to-device data stage
};

class RawDescriptorDevice : public usbsim::VirtualDevice {
public:
    std::uint16_t vendor = 0xF1A7;
    std::uint16_t product = 0x1540;
    std::uint16_t release = 0x0031;
    std::vector<std::uint8_t> deviceDescriptor;                  // the reply, as sent
    std::map<std::uint8_t, std::vector<std::uint8_t>> strings;   // replies by string index
    std::vector<std::uint8_t> inReply;                           // reply to any other device-to-host request
    std::int32_t failWith = 0;                                   // non-zero: every request answers this
    std::int32_t deviceDescriptorStatus = 0;                     // non-zero: only the device descriptor fails

    std::uint16_t vendorId() const override { return vendor; }
    std::uint16_t productId() const override { return product; }
    std::uint16_t releaseNumber() const override { return release; }
    std::vector<std::uint8_t> configurationDescriptor() const override { return {}; }

    std::int32_t controlRequest(const usbsim::Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                std::uint32_t timeoutMs) override
    {
        SeenRequest seen{setup, timeoutMs, {}};
        if (!(setup.bmRequestType & 0x80) && data != nullptr)
            seen.outData.assign(data, data + setup.wLength);
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(seen);
        }
        if (failWith != 0)
            return failWith;

        const std::vector<std::uint8_t>* reply = nullptr;
        if (setup.bmRequestType == 0x80 && setup.bRequest == 0x06) {
            const unsigned type = setup.wValue >> 8;
            if (type == 1) {
                if (deviceDescriptorStatus != 0)
                    return deviceDescriptorStatus;
                reply = &deviceDescriptor;
            } else if (type == 3) {
                auto it = strings.find(static_cast<std::uint8_t>(setup.wValue & 0xFF));
                if (it == strings.end())
                    return usbsim::ioreturn::pipeStalled;
                reply = &it->second;
            } else {
                return usbsim::ioreturn::pipeStalled;
            }
        } else if (setup.bmRequestType & 0x80) {
            reply = &inReply;
        } else {
            lenDone = setup.wLength;
            return usbsim::ioreturn::success;
        }
        const std::size_t n = std::min<std::size_t>(reply->size(), setup.wLength);
        if (n != 0)
            std::memcpy(data, reply->data(), n);
        lenDone = static_cast<std::uint32_t>(n);
        return usbsim::ioreturn::success;
    }

    std::vector<SeenRequest> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    void clearSeen()
    {
        std::lock_guard lock(m_mutex);
        m_seen.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_seen;
};

// An 18-byte device descriptor with the given string indexes.
inline std::vector<std::uint8_t> deviceDescriptor(std::uint8_t iManufacturer, std::uint8_t iProduct,
                                                  std::uint8_t iSerialNumber)
{
    return {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0xA7, 0xF1, 0x40, 0x15, 0x31, 0x00,
            iManufacturer, iProduct, iSerialNumber, 1};
}

// A well-formed string descriptor of the UTF-16 units.
inline std::vector<std::uint8_t> stringDescriptor(std::u16string_view units)
{
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(2 + 2 * units.size()), 3};
    for (char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// The "IOUSBDevice" service of a bus attachment, with one reference for the
// caller (0 when there is none), found the way discovery finds services.
inline io_service_t usbServiceOf(std::uint64_t attachmentId)
{
    mach_port_t mainPort = 0;
    if (IOMainPort(kIOMainPortDefault, &mainPort) != 0)
        return 0;
    IONotificationPortRef port = IONotificationPortCreate(mainPort);
    io_iterator_t iterator = 0;
    io_service_t found = 0;
    if (port != nullptr
        && IOServiceAddMatchingNotification(port, kIOFirstMatchNotification, IOServiceMatching("IOUSBDevice"),
                                            [](void*, io_iterator_t) {}, nullptr, &iterator) == 0) {
        while (io_service_t service = IOIteratorNext(iterator)) {
            if (found == 0 && qxplatform::testing::serviceAttachment(service) == attachmentId)
                found = service;
            else
                IOObjectRelease(service);
        }
        IOObjectRelease(iterator);
    }
    if (port != nullptr)
        IONotificationPortDestroy(port);
    mach_port_deallocate(mach_task_self(), mainPort);
    return found;
}

// A device plugged for one test, with its service; unplugged and released
// when the test is over.
struct PluggedDevice {
    std::shared_ptr<RawDescriptorDevice> device = std::make_shared<RawDescriptorDevice>();
    std::uint64_t attachment = 0;
    io_service_t service = 0;

    PluggedDevice() = default;
    explicit PluggedDevice(std::vector<std::uint8_t> descriptor,
                           std::map<std::uint8_t, std::vector<std::uint8_t>> strings = {})
    {
        device->deviceDescriptor = std::move(descriptor);
        device->strings = std::move(strings);
        plug();
    }
    void plug()
    {
        attachment = usbsim::Bus::instance().plug(device);
        service = usbServiceOf(attachment);
    }
    ~PluggedDevice()
    {
        if (service != 0)
            IOObjectRelease(service);
        usbsim::Bus::instance().unplug(device);
    }
    PluggedDevice(const PluggedDevice&) = delete;
    PluggedDevice& operator=(const PluggedDevice&) = delete;
};

// A USBDevice that connects the way the device classes of the library do:
// the platform connect, the identity and postConnect under one hold of the
// device lock.
class TestUSBDevice : public QX::HWIO::USBDevice {
public:
    int postConnectCalls = 0;

    bool connect(io_service_t service)
    {
        std::lock_guard lock(osImpl->mutex);
        connected = osImpl->connect(service);
        if (connected) {
            osHandle = service;
            osImpl->getDeviceInfo(info);
            postConnect();
        }
        return connected;
    }
    void postConnect() override { ++postConnectCalls; }
};

} // namespace hwiotest
