#pragma once
// What a virtual device saw on its default pipe, for tests that assert the
// exact conversation ("no detach sent", "DFU_ABORT sent", block numbers).
#include "usbsim/virtual_device.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace usbsim {

struct LoggedRequest {
    Setup setup;
    std::vector<std::uint8_t> dataOut;     // host-to-device data stage
    std::uint32_t timeoutMs = 0;
    std::int32_t result = 0;               // what the host was told
    std::uint32_t lenDone = 0;             // bytes moved, when the result is success
    std::uint16_t productId = 0;           // the device's product ID when it saw the request
    std::chrono::milliseconds at{0};       // clock time of the request
    bool faulted = false;                  // a scripted fault shaped the answer
};

} // namespace usbsim
