#pragma once
// QX_SIMULATED_DEVICE: one virtual Meridan R7 G2 plugged in before the
// application starts, so the updater can be tried without hardware.
//
//   QX_SIMULATED_DEVICE="revision=0.3.1,serial=R7G2-000123,manifestation=reset"
//
// Keys (each at most once, except fault):
//   revision       a.b.c (0-255.0-15.0-15) or 0x0000-0xFFFF   installed firmware
//   serial         1-64 printable ASCII characters            serial number
//   manifestation  tolerant | reset                            stays attached or resets after the download
//   detach         will-detach | vendor-reset                  DFU_DETACH or the vendor request 0xF2
//   transfer-size  0-65535                                     wTransferSize
//   fault          detach-refused | never-returns | returns-other-serial |
//                  returns-without-dfu | stays-busy | manifestation-never-returns |
//                  block-fails:N | vanishes-at-block:N
//                  (N numbers the DFU_DNLOAD requests from 0; the zero-length
//                  one that ends the download is one past the image's last block)
// Unset or empty: the bus starts empty. Malformed: one line on standard error
// naming the key and what it allows, and exit code 2. The line echoes keys
// and values in printable ASCII, any other byte as \xNN, and cuts each after
// maxEchoedLength bytes with "..." after the cut.
#include "usbsim/meridan_r7g2.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace usbsim {

inline constexpr std::size_t maxEchoedLength = 64;

struct SimulatedDeviceConfig {
    MeridanSettings settings;
    MeridanFaults faults;
    std::vector<RequestFault> requestFaults;
};

struct SimulatedDeviceParse {
    std::optional<SimulatedDeviceConfig> config;   // set when the text is well formed
    std::string error;                             // otherwise: the one-line message
};

SimulatedDeviceParse parseSimulatedDevice(std::string_view text);

// Builds the device a parsed configuration describes (not yet plugged).
std::shared_ptr<MeridanR7G2> makeSimulatedDevice(const SimulatedDeviceConfig& config);

// The device plugged from the environment at start-up, if any.
std::shared_ptr<MeridanR7G2> environmentDevice();

} // namespace usbsim
