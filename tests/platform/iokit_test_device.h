/*
 * A usbsim::VirtualDevice that tests plug into the bus: it reports the ids it was built with, a
 * fixed release number, and its config vector as configuration descriptor 0. controlRequest
 * records the setup, the timeout and a request count under the mutex before answering, so stalled
 * requests are recorded as well. The public fields config and refuseOpen can be changed after
 * plugging to shape later answers. lastSetup, lastTimeout, requests and received let tests check
 * what reached the device.
 */
#pragma once
// A small device for the IOKit stand-in's own tests: it answers GET_DESCRIPTOR
// with a fixed pattern, stalls request 0xEE, and remembers what it was asked.
#include "usbsim/virtual_device.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qxtest {

class TestDevice : public usbsim::VirtualDevice {
public:
    TestDevice(std::uint16_t vendor, std::uint16_t product, std::vector<std::string> extra = {})
        : m_vendor(vendor), m_product(product), m_extra(std::move(extra))
    {
    }

    std::uint16_t vendorId() const override { return m_vendor; }
    std::uint16_t productId() const override { return m_product; }
    std::uint16_t releaseNumber() const override { return 0x0031; }

    std::vector<std::uint8_t> configurationDescriptor() const override { return config; }

    std::int32_t controlRequest(const usbsim::Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                std::uint32_t timeoutMs) override
    {
        {
            std::lock_guard lock(m_mutex);
            lastSetup = setup;
            lastTimeout = timeoutMs;
            ++requests;
        }
        if (setup.bRequest == 0xEE)
            return usbsim::ioreturn::pipeStalled;
        // Bit 7 of bmRequestType is the USB direction bit: when set the device writes into data,
        // and when clear the host has sent wLength bytes in data.
        if (setup.bmRequestType & 0x80) {
            // The reply is capped at 18 bytes: a wLength of 256 yields bytes 0xA0 through 0xB1 and
            // lenDone 18, while a wLength of 6 yields 0xA0 through 0xA5.
            const std::uint32_t n = std::min<std::uint32_t>(setup.wLength, 18);
            for (std::uint32_t i = 0; i < n; ++i)
                data[i] = static_cast<std::uint8_t>(0xA0 + i);
            lenDone = n;
        } else {
            received.assign(data, data + setup.wLength);
            lenDone = setup.wLength;
        }
        return usbsim::ioreturn::success;
    }

    std::vector<std::string> extraServiceClasses() const override { return m_extra; }

    std::optional<usbsim::PropertyMap> registryProperties(const std::string& className) const override
    {
        // Only the IOHIDDevice class gets a property map; every other class gets nullopt.
        if (className == "IOHIDDevice")
            return usbsim::PropertyMap{{"VendorID", std::int64_t{m_vendor}},
                                       {"ProductID", std::int64_t{m_product}},
                                       {"VersionNumber", std::int64_t{0x70000}},
                                       {"Product", std::string("Meridan R7 G2 \xC3\xA9")}};
        return std::nullopt;
    }

    std::int32_t userClientCall(const std::string& className, std::uint32_t selector, void* out,
                                std::size_t& outSize) override
    {
        // Only selector 3 on this one class gets an answer; everything else is unsupported.
        if (className != "xx_tavik_driver_QXUSBAudioDevice" || selector != 3)
            return usbsim::ioreturn::unsupported;
        std::memset(out, 0x5A, 110);
        outSize = 110;
        return usbsim::ioreturn::success;
    }

    bool refusesOpen(const std::string&) const override { return refuseOpen; }

    // Configuration 0: configuration header and one interface, 18 bytes.
    std::vector<std::uint8_t> config{9, 2, 18, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 0, 0xFE, 1, 2, 0};
    // This is read at each open through refusesOpen, so setting it after plugging affects the next
    // open.
    bool refuseOpen = false;
    usbsim::Setup lastSetup;
    std::uint32_t lastTimeout = 0;
    // This counts every call, stalled ones included, so a count that stays unchanged shows a
    // request never reached the device.
    int requests = 0;
    std::vector<std::uint8_t> received;

private:
    std::mutex m_mutex;
    std::uint16_t m_vendor;
    std::uint16_t m_product;
    std::vector<std::string> m_extra;
};

} // namespace qxtest
