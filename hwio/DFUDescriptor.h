#pragma once
// The search for the DFU interface in a configuration descriptor block. Every
// byte of the block comes from the device; the walk never reads a field that
// lies beyond the length the descriptor itself claims or beyond the block.
#include "hwio/USBDescriptor.h"

#include <cstdint>

namespace QX::HWIO::DFU {

// What the DFU interface and the functional descriptor after it tell.
struct InterfaceInfo {
    std::uint8_t interfaceNumber = 0;   // bInterfaceNumber
    std::uint8_t protocol = 0;          // bInterfaceProtocol: 0, 1 or 2
    std::uint8_t bmAttributes = 0;
    std::uint16_t wDetachTimeOut = 0;
    std::uint16_t wTransferSize = 0;

    // DFUDevice::eMode: protocol 1 is the run-time interface, protocol 2 DFU
    // mode; protocol 0 (older devices) is DFU mode only on interface 0.
    std::uint8_t mode() const;
};

// Walks the block from the configuration descriptor on. A candidate is an
// interface descriptor of at least 9 bytes with class 0xFE, subclass 1 and
// protocol 0 to 2. The descriptor after a candidate is taken as its
// functional descriptor when its type is 0x21 and it has at least 7 bytes;
// otherwise the walk resumes after that descriptor, which is never itself
// tested as a candidate. True with found filled at the first match.
bool findInterface(const USB::DescriptorHeader* block, unsigned totalLength, InterfaceInfo& found);

} // namespace QX::HWIO::DFU
