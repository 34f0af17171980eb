// Fuzzes everything the device library reads from a device's descriptors:
// the descriptor walk, and the device and string descriptors read through a
// raw-descriptor virtual device on the simulated bus, on the connect path.
//
// Input layout:
//   byte 0            n, the length of the device descriptor reply
//   next n bytes      the device descriptor reply (cut at the input's end)
//   then, repeated    string index, reply length m, m bytes of reply
// The whole input is also walked as one descriptor block.
#include "hwio/USBDescriptor.h"
#include "hwio/usbdevice_object_counts.h"
#include "hwio/usbdevice_raw_device.h"

#include <qxplatform/testing.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using QX::HWIO::USB::DescriptorHeader;

void walk(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    // A copy of exactly the input's size, so that any read past it is caught.
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
    std::memcpy(block.get(), data, size);

    unsigned remaining = static_cast<unsigned>(size);
    auto* descriptor = reinterpret_cast<const DescriptorHeader*>(block.get());
    unsigned sum = 0;
    bool first = true;
    while (descriptor != nullptr) {
        // What a walk may rely on: every descriptor that getNext hands out
        // lies with its bLength bytes in the block. The first one is the
        // caller's and is checked only by the step away from it.
        const unsigned length = first ? std::min<unsigned>(descriptor->bLength, remaining) : descriptor->bLength;
        first = false;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(descriptor);
        for (unsigned i = 0; i < length; ++i)
            sum += bytes[i];
        const unsigned before = remaining;
        descriptor = QX::HWIO::USB::Descriptor::getNext(descriptor, remaining);
        if (remaining > before)
            std::abort();
    }
    // Keeps the reads above from being optimised away.
    asm volatile("" : : "r"(sum));
}

void readIdentity(const std::uint8_t* data, std::size_t size)
{
    hwiotest::PluggedDevice plugged;
    std::size_t at = 0;
    if (size > 0) {
        const std::size_t n = std::min<std::size_t>(data[0], size - 1);
        plugged.device->deviceDescriptor.assign(data + 1, data + 1 + n);
        at = 1 + n;
    }
    while (at + 2 <= size) {
        const std::uint8_t index = data[at];
        const std::size_t m = std::min<std::size_t>(data[at + 1], size - at - 2);
        plugged.device->strings[index].assign(data + at + 2, data + at + 2 + m);
        at += 2 + m;
    }
    plugged.plug();

    hwiotest::TestUSBDevice device;
    if (device.connect(plugged.service)) {
        volatile std::size_t total =
            device.info.manufacturer.size() + device.info.product.size() + device.info.serialNumber.size();
        (void)total;
        std::u16string text;
        for (std::uint8_t index : {0, 1, 2, 0xFF})
            QX::HWIO::USBDevice::OSImpl::getDescriptorString(device.osImpl->deviceInterface, index, text);
    }
    device.disconnect();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The walk's diagnostics would drown libFuzzer's own output (on stderr).
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    hwiotest::abortOnObjectsLeft([&] {
        walk(data, size);
        readIdentity(data, size);
    });
    return 0;
}
