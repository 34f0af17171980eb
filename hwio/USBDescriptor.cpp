#include "hwio/USBDescriptor.h"

#include <cstdio>

namespace QX::HWIO::USB::Descriptor {

const DescriptorHeader* getNext(const DescriptorHeader* pStart, unsigned& uRemainingSize)
{
    if (pStart == nullptr)
        return nullptr;

    // A zero length would never move on; a length past the block would step
    // outside what the device sent.
    if (pStart->bLength == 0 || uRemainingSize < pStart->bLength) {
        std::printf("invalid descriptor size: pStart->bLength = %d, uRemainingSize = %d\n",
                    pStart->bLength, uRemainingSize);
        return nullptr;
    }

    uRemainingSize -= pStart->bLength;
    if (uRemainingSize == 0)
        return nullptr;   // the normal end of the block

    const auto* pNext = reinterpret_cast<const DescriptorHeader*>(
        reinterpret_cast<const std::uint8_t*>(pStart) + pStart->bLength);
    if (pNext->bLength > uRemainingSize) {
        std::printf("invalid descriptor size: pNext->bLength = %d, uRemainingSize = %d\n",
                    pNext->bLength, uRemainingSize);
        uRemainingSize = 0;
        return nullptr;
    }
    return pNext;
}

} // namespace QX::HWIO::USB::Descriptor
