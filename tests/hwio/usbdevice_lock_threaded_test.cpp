// The device lock: a disconnect from another thread waits until a running
// request has finished, so the interface is never released under it.
#include "usbdevice_leak_check.h"
#include "usbdevice_raw_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using QX::HWIO::USBDevice;
using namespace hwiotest;

namespace {

// After signalling entered, it blocks inside request 0x42 until release is set, so the test can
// hold a request mid-flight. Every other request, such as the reads made while connecting, passes
// straight through.
class HeldRequestDevice : public RawDescriptorDevice {
public:
    std::promise<void> entered;
    std::shared_future<void> release;

    std::int32_t controlRequest(const usbsim::Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                std::uint32_t timeoutMs) override
    {
        if (setup.bRequest == 0x42) {
            entered.set_value();
            release.wait();
        }
        return RawDescriptorDevice::controlRequest(setup, data, lenDone, timeoutMs);
    }
};

class DeviceLock : public LeakCheckedTest {};

TEST_F(DeviceLock, DisconnectWaitsForTheRunningRequest)
{
    // Plugged by hand because PluggedDevice always builds a plain RawDescriptorDevice.
    auto held = std::make_shared<HeldRequestDevice>();
    std::promise<void> releaseRequest;
    held->release = releaseRequest.get_future().share();
    held->deviceDescriptor = deviceDescriptor(0, 0, 0);
    const std::uint64_t attachment = usbsim::Bus::instance().plug(held);
    const io_service_t service = usbServiceOf(attachment);
    ASSERT_NE(service, 0u);

    {
        TestUSBDevice device;
        ASSERT_TRUE(device.connect(service));

        // Starts at 1 so that a final 0 shows the transfer ran to its end with success.
        USBDevice::Status status = 1;
        std::thread requester([&] {
            USBDevice::Request request;
            request.bmRequestType = 0x21;
            request.bRequest = 0x42;
            status = device.controlTransfer(request, 5000);
        });
        // Waits until the request is inside the device before the disconnect starts.
        held->entered.get_future().wait();

        std::atomic<bool> disconnected{false};
        std::thread disconnecter([&] {
            device.disconnect();
            disconnected = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // After 50 ms the disconnect must still be waiting, because the held request keeps the
        // device lock.
        EXPECT_FALSE(disconnected);

        releaseRequest.set_value();
        requester.join();
        disconnecter.join();
        EXPECT_TRUE(disconnected);
        EXPECT_EQ(status, 0u);
        EXPECT_FALSE(device.connected);
    }

    // The reference from usbServiceOf is released, and the device unplugged, only after the
    // TestUSBDevice scope has ended.
    IOObjectRelease(service);
    usbsim::Bus::instance().unplug(held);
}

} // namespace
