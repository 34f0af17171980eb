// Fuzzes the search for the DFU interface in a configuration descriptor
// block: the input is the block as the device sent it. The block is walked
// once over all its bytes and once over the length its wTotalLength field
// claims, when that fits in the input (the platform hands out the block at
// that length).
#include "hwio/DFUDescriptor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void search(const std::uint8_t* data, std::size_t size, unsigned totalLength)
{
    // A copy of exactly the input's size, so that any read past it is caught.
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
    std::memcpy(block.get(), data, size);
    QX::HWIO::DFU::InterfaceInfo found;
    if (!QX::HWIO::DFU::findInterface(reinterpret_cast<const QX::HWIO::USB::DescriptorHeader*>(block.get()),
                                      totalLength, found))
        return;
    // What a find promises: a DFU interface of protocol 0 to 2, and a mode.
    if (found.protocol > 2)
        std::abort();
    const std::uint8_t mode = found.mode();
    if (mode != 1 && mode != 2)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 0xFFFF)
        return 0;
    search(data, size, static_cast<unsigned>(size));
    if (size >= 4) {
        const unsigned total = static_cast<unsigned>(data[2] | (data[3] << 8));
        if (total <= size)
            search(data, size, total);
    }
    return 0;
}
