#pragma once
// Small virtual devices and a leak-checking fixture for the discovery and
// reader tests.
#include "hwio/USBDeviceFactory.h"
#include "hwio/USBDeviceFilter.h"

#include "usbsim/bus.h"
#include "usbsim/clock.h"
#include "usbsim/descriptors.h"
#include "usbsim/hid_device.h"
#include "usbsim/virtual_device.h"

#include <CoreFoundation/CoreFoundation.h>
#include <qxplatform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hwiotest {

using namespace QX::HWIO;

// A plain USB device with three string descriptors.
class UsbDevice : public usbsim::VirtualDevice {
public:
    UsbDevice(std::uint16_t vid, std::uint16_t pid, std::uint16_t rel = 0x0100, std::string serial = "SN-1")
        : vid_(vid), pid_(pid), rel_(rel), serial_(std::move(serial))
    {
    }
    static std::shared_ptr<UsbDevice> make(std::uint16_t vid, std::uint16_t pid, std::uint16_t rel = 0x0100,
                                           std::string serial = "SN-1")
    {
        return std::make_shared<UsbDevice>(vid, pid, rel, std::move(serial));
    }

    std::uint16_t vendorId() const override { return vid_; }
    std::uint16_t productId() const override { return pid_; }
    std::uint16_t releaseNumber() const override { return rel_; }
    std::vector<std::uint8_t> configurationDescriptor() const override
    {
        auto config = usbsim::beginConfiguration(0);
        usbsim::finishConfiguration(config);
        return config;
    }
    std::int32_t controlRequest(const usbsim::Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                std::uint32_t) override
    {
        if (setup.bmRequestType != 0x80 || setup.bRequest != usbsim::usb::getDescriptor)
            return usbsim::ioreturn::pipeStalled;
        const std::uint8_t type = setup.wValue >> 8, index = setup.wValue & 0xFF;
        if (type == usbsim::usb::deviceDescriptorType)
            return usbsim::answer(setup, data, lenDone, usbsim::makeDeviceDescriptor(vid_, pid_, rel_, 1, 2, 3));
        if (type == usbsim::usb::stringDescriptorType) {
            static const char* texts[] = {nullptr, "Quorvex", "Test Device"};
            if (index == 0)
                return usbsim::answer(setup, data, lenDone, usbsim::makeLanguageDescriptor());
            if (index <= 2)
                return usbsim::answer(setup, data, lenDone, usbsim::makeStringDescriptor(texts[index]));
            if (index == 3)
                return usbsim::answer(setup, data, lenDone, usbsim::makeStringDescriptor(serial_));
        }
        return usbsim::ioreturn::pipeStalled;
    }

private:
    std::uint16_t vid_, pid_, rel_;
    std::string serial_;
};

// A device served by the maker's kernel driver: its driver service answers
// user-client method 3 with the 110-byte record, following a script of
// answers (a status, or a version number to report); the last entry repeats.
class DriverDevice : public usbsim::VirtualDevice {
public:
    struct Answer {
        std::int32_t status = usbsim::ioreturn::success;
        std::uint16_t version = 0;
    };

    DriverDevice(std::string className, std::uint16_t vid, std::uint16_t pid, std::vector<Answer> script)
        : className_(std::move(className)), vid_(vid), pid_(pid), script_(std::move(script))
    {
        std::memset(record_, 0, sizeof record_);
        record_[0] = vid & 0xFF;
        record_[1] = vid >> 8;
        record_[2] = pid & 0xFF;
        record_[3] = pid >> 8;
        setText(4, "DRV-0042");
        setText(37, "Sonex Audio");
        setText(70, "Quorvex");
    }
    static std::shared_ptr<DriverDevice> make(std::string className, std::uint16_t vid, std::uint16_t pid,
                                              std::vector<Answer> script = {{usbsim::ioreturn::success, 0x0203}})
    {
        return std::make_shared<DriverDevice>(std::move(className), vid, pid, std::move(script));
    }

    // Fills a 33-byte text field; a text of 33 characters leaves no zero byte.
    void setText(std::size_t offset, const std::string& text)
    {
        std::memset(record_ + offset, 0, 33);
        std::memcpy(record_ + offset, text.data(), std::min<std::size_t>(text.size(), 33));
    }
    unsigned calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void refuseOpen(bool refuse) { refuseOpen_ = refuse; }

    std::uint16_t vendorId() const override { return vid_; }
    std::uint16_t productId() const override { return pid_; }
    std::uint16_t releaseNumber() const override { return 0x0100; }
    std::vector<std::uint8_t> configurationDescriptor() const override { return {}; }
    std::int32_t controlRequest(const usbsim::Setup&, std::uint8_t*, std::uint32_t&, std::uint32_t) override
    {
        return usbsim::ioreturn::pipeStalled;
    }
    std::vector<std::string> extraServiceClasses() const override { return {className_}; }
    bool refusesOpen(const std::string&) const override { return refuseOpen_; }
    std::int32_t userClientCall(const std::string& className, std::uint32_t selector, void* out,
                                std::size_t& outSize) override
    {
        std::lock_guard lock(mutex_);
        if (className != className_ || selector != 3 || outSize < sizeof record_)
            return usbsim::ioreturn::badArgument;
        const Answer answer = script_[std::min<std::size_t>(calls_, script_.size() - 1)];
        ++calls_;
        if (answer.status != usbsim::ioreturn::success)
            return answer.status;
        record_[104] = answer.version & 0xFF;
        record_[105] = answer.version >> 8;
        std::memcpy(out, record_, sizeof record_);
        outSize = sizeof record_;
        return usbsim::ioreturn::success;
    }

private:
    std::string className_;
    std::uint16_t vid_, pid_;
    std::vector<Answer> script_;
    std::uint8_t record_[110];
    mutable std::mutex mutex_;
    unsigned calls_ = 0;
    bool refuseOpen_ = false;
};

// Settings of a virtual HID device (usbsim/hid_device.h).
inline usbsim::HidSettings hid(std::uint16_t vid, std::uint16_t pid, std::uint16_t rel = 0x0100,
                               std::string manufacturer = "Quorvex", std::string product = "Quorvex HID",
                               std::string serial = "HID-000001")
{
    usbsim::HidSettings settings;
    settings.vendorId = vid;
    settings.productId = pid;
    settings.releaseNumber = rel;
    settings.manufacturer = std::move(manufacturer);
    settings.product = std::move(product);
    settings.serialNumber = std::move(serial);
    return settings;
}

// Every test starts on an empty bus and the virtual clock, and ends with the
// stand-in's object counts back where they started.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        usbsim::Bus::instance().unplugAll();
        usbsim::Clock::useVirtual();
        before_ = qxplatform::testing::liveObjects();
    }
    void TearDown() override
    {
        usbsim::Bus::instance().unplugAll();
        const auto after = qxplatform::testing::liveObjects();
        EXPECT_TRUE(before_.sameLeakableAs(after)) << qxplatform::testing::describeDifference(before_, after);
        qxplatform::testing::clearFaults();
        qxplatform::testing::resetCallCounts();
        usbsim::Clock::useReal();
    }

    // Delivers whatever notifications are pending on this thread's run loop.
    static void runLoopOnce() { CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false); }

    qxplatform::testing::ObjectCounts before_;
};

// What a found or gone callback saw.
struct Seen {
    io_service_t service;
    USBDeviceFilter filter;
    std::uint64_t attachment;
};

// A callback that records every report, with the attachment of its service.
inline USBDeviceFactory::Callback recorder(std::vector<Seen>& into)
{
    return [&into](const USBDeviceOSHandle& handle, const USBDeviceFilter& filter) {
        into.push_back({handle.service, filter, qxplatform::testing::serviceAttachment(handle.service)});
    };
}

// Runs fn for every service of the class present now, during a one-shot scan
// that reports them all (a filter without IDs compares nothing).
template <std::size_t N, typename Fn>
void forEachService(const char (&className)[N], Fn fn)
{
    USBDeviceFactory factory;
    factory.setCallbacks([&](const USBDeviceOSHandle& handle, const USBDeviceFilter&) { fn(handle.service); }, {});
    factory.initWithDeviceFilter(USBDeviceFilter(eUSBDeviceType::USB, 0, 0, "usb-guid-magic", className), false);
    factory.deInit();
}

} // namespace hwiotest
