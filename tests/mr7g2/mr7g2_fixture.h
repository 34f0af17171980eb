#pragma once
// Shared set-up of the logic tests and the end-to-end tests: an empty bus on
// the virtual clock, a virtual Meridan R7 G2 to plug, and the committed
// firmware image to compare the device's received bytes with.
#include "usbsim/meridan_r7g2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace mr7g2test {

// The bytes of firmware/MR7G2.bin, read once.
const std::vector<std::uint8_t>& firmwareFile();

// A will-detach, manifestation-tolerant device (the model's defaults) at
// revision 0.3.1, or one that is not tolerant and resets by the vendor requests.
usbsim::MeridanSettings tolerantDevice();
usbsim::MeridanSettings resettingDevice();

// The requests of a device with the given bRequest and type, in order.
std::vector<usbsim::LoggedRequest> requestsOf(const usbsim::MeridanR7G2& device, std::uint8_t bRequest,
                                              std::uint8_t bmRequestType);

class VirtualBusTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<usbsim::MeridanR7G2> plug(usbsim::MeridanSettings settings = tolerantDevice(),
                                              usbsim::MeridanFaults faults = {});
    static std::chrono::milliseconds now();
};

} // namespace mr7g2test
