#pragma once
// Walking a block of USB descriptors (a configuration with its interfaces,
// endpoints and class descriptors). Every byte of it comes from the device,
// so each step checks the lengths against what is left of the block.
#include <cstdint>

namespace QX::HWIO::USB {

// The first two bytes of every USB descriptor.
struct DescriptorHeader {
    std::uint8_t bLength;          // length of the whole descriptor in bytes
    std::uint8_t bDescriptorType;
};
static_assert(sizeof(DescriptorHeader) == 2);

namespace Descriptor {

// uRemainingSize counts the bytes from pStart to the end of the block.
// Returns the descriptor after pStart, with uRemainingSize reduced by
// pStart's length, or null at the end of the block or on a bad length (a
// message names the bad length on standard output; a following descriptor
// that overruns the block also sets uRemainingSize to 0).
const DescriptorHeader* getNext(const DescriptorHeader* pStart, unsigned& uRemainingSize);

} // namespace Descriptor

} // namespace QX::HWIO::USB
