/*
 * Shared helpers for the updater tests. The committed firmware file is read once into a
 * function-local static and handed out by reference. Device settings come in two kinds, told apart
 * by their DFU attributes. Each test starts and ends with an empty bus on the virtual clock. plug
 * builds a virtual device, puts it on that bus and returns a shared pointer, through which the
 * test adds faults and reads the device's request log.
 */
#include "mr7g2_fixture.h"

#include "usbsim/bus.h"
#include "usbsim/clock.h"

#include <fstream>
#include <iterator>

namespace mr7g2test {

const std::vector<std::uint8_t>& firmwareFile()
{
    static const std::vector<std::uint8_t> bytes = [] {
        // A file that cannot be opened yields an empty vector.
        std::ifstream in(QX_MR7G2_FIRMWARE_FILE, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

usbsim::MeridanSettings tolerantDevice()
{
    usbsim::MeridanSettings s;
    s.revision = 0x0031;
    s.serialNumber = "R7G2-000123";
    s.attributes = usbsim::dfu::canDownload | usbsim::dfu::manifestationTolerant | usbsim::dfu::willDetach;
    return s;
}

usbsim::MeridanSettings resettingDevice()
{
    usbsim::MeridanSettings s = tolerantDevice();
    // Without willDetach the logic switches this device into DFU mode with the vendor resetIntoDfu
    // request instead of a detach.
    s.attributes = usbsim::dfu::canDownload;
    // Counted in seconds by the manifestation wait: a few scans, 10 s apart.
    s.detachTimeOut = 30;
    return s;
}

std::vector<usbsim::LoggedRequest> requestsOf(const usbsim::MeridanR7G2& device, std::uint8_t bRequest,
                                              std::uint8_t bmRequestType)
{
    std::vector<usbsim::LoggedRequest> out;
    for (const auto& r : device.requests())
        if (r.setup.bRequest == bRequest && r.setup.bmRequestType == bmRequestType)
            out.push_back(r);
    return out;
}

void VirtualBusTest::SetUp()
{
    usbsim::Bus::instance().unplugAll();
    // Each test's clock then starts at zero, which the now() == 0ms checks depend on.
    usbsim::Clock::useVirtual();
}

void VirtualBusTest::TearDown()
{
    usbsim::Bus::instance().unplugAll();
    usbsim::Clock::useVirtual();   // drops whatever the devices still had scheduled
}

std::shared_ptr<usbsim::MeridanR7G2> VirtualBusTest::plug(usbsim::MeridanSettings settings,
                                                          usbsim::MeridanFaults faults)
{
    auto device = usbsim::MeridanR7G2::create(std::move(settings), std::move(faults));
    usbsim::Bus::instance().plug(device);
    return device;
}

std::chrono::milliseconds VirtualBusTest::now()
{
    return usbsim::Clock::now();
}

} // namespace mr7g2test
