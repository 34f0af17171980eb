/*
 * Finds the DFU interface in a configuration descriptor block that the device supplied and turns
 * its fields into an InterfaceInfo. findInterface steps through the block with
 * USB::Descriptor::getNext and only reads a descriptor's fields after isCandidate or isFunctional
 * has checked its length. A candidate is paired with the descriptor right after it. mode() later
 * turns the stored protocol and interface number into a DFUDevice mode.
 */
#include "hwio/DFUDescriptor.h"

#include "hwio/DFUDevice.h"

namespace QX::HWIO::DFU {
namespace {

constexpr std::uint8_t typeInterface = 0x04;
constexpr std::uint8_t typeDFUFunctional = 0x21;
constexpr std::uint8_t classApplicationSpecific = 0xFE;
constexpr std::uint8_t subclassDFU = 0x01;

const std::uint8_t* bytesOf(const USB::DescriptorHeader* d)
{
    return reinterpret_cast<const std::uint8_t*>(d);
}

// The length is tested before any other field is read: a descriptor of one
// byte at the end of the block has no type byte to read.
bool isCandidate(const USB::DescriptorHeader* d, unsigned remaining)
{
    // A length of at least 9 keeps b[1] to b[7] inside the descriptor, and a length no larger than
    // remaining keeps it inside the block.
    if (d->bLength < 9 || d->bLength > remaining)
        return false;
    const std::uint8_t* b = bytesOf(d);
    return b[1] == typeInterface && b[5] == classApplicationSpecific && b[6] == subclassDFU &&
           b[7] <= 2;
}

bool isFunctional(const USB::DescriptorHeader* d)
{
    return d->bLength >= 7 && d->bDescriptorType == typeDFUFunctional;
}

} // namespace

std::uint8_t InterfaceInfo::mode() const
{
    switch (protocol) {
    case 1:
        return DFUDevice::APP;
    case 2:
        return DFUDevice::DFU;
    default:
        // Protocol 0 gives DFU mode only on interface 0, so interface 0 gives DFU and interface 2
        // gives APP.
        return interfaceNumber == 0 ? DFUDevice::DFU : DFUDevice::APP;
    }
}

bool findInterface(const USB::DescriptorHeader* block, unsigned totalLength, InterfaceInfo& found)
{
    // An absent or empty block gives false without reading a byte.
    if (block == nullptr || totalLength == 0)
        return false;
    unsigned remaining = totalLength;
    const USB::DescriptorHeader* d = block;
    while (d != nullptr) {
        if (!isCandidate(d, remaining)) {
            d = USB::Descriptor::getNext(d, remaining);
            continue;
        }
        const USB::DescriptorHeader* interface = d;
        const USB::DescriptorHeader* functional = USB::Descriptor::getNext(interface, remaining);
        // A candidate with nothing after it ends the search with false.
        if (functional == nullptr)
            return false;
        if (isFunctional(functional)) {
            const std::uint8_t* i = bytesOf(interface);
            const std::uint8_t* f = bytesOf(functional);
            found.interfaceNumber = i[2];
            found.protocol = i[7];
            found.bmAttributes = f[2];
            // The bytes are little-endian, so f[3] = 0xE8 and f[4] = 0x03 give 1000.
            found.wDetachTimeOut = static_cast<std::uint16_t>(f[3] | (f[4] << 8));
            found.wTransferSize = static_cast<std::uint16_t>(f[5] | (f[6] << 8));
            return true;
        }
        // The descriptor after the candidate is skipped without being tested as a candidate
        // itself.
        d = USB::Descriptor::getNext(functional, remaining);
    }
    return false;
}

} // namespace QX::HWIO::DFU
