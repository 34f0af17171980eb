#pragma once
// A filter names what discovery looks for: a kind of device, its USB IDs and
// the IOKit class to match. Filters are constant value records; the device
// table points at them, and whoever needs a changed field copies one first.
#include "hwio/USBDeviceOSHandle.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace QX::HWIO {

struct USBDeviceInfo;

// Scoped, since USB is also the name of one of the library's namespaces.
enum class eUSBDeviceType : std::uint32_t {
    USB = 0,   // any USB device, "IOUSBDevice"
    FX2 = 1,   // a device served by the maker's kernel driver; identity from the driver
    HID = 2,   // a HID device, "IOHIDDevice"
    DFU = 3,   // a USB device reached through its device interface
    BD = 4,    // matched like a USB device, but its identity is not read for callers
};

// A text in a fixed field of Size bytes: a length byte, up to Size - 2
// characters and a terminating zero, so that the characters also serve in
// place as a C string. Everything after the terminator is zero.
template <std::size_t Size>
struct FixedText {
    static_assert(Size >= 2 && Size <= 256, "the length must fit its byte");
    static constexpr std::size_t capacity = Size - 2;

    std::uint8_t length = 0;
    char chars[Size - 1] = {};

    constexpr FixedText() = default;

    template <std::size_t N>
    constexpr FixedText(const char (&text)[N])   // NOLINT: records are written with literals
    {
        static_assert(N - 1 <= capacity, "text does not fit its field");
        length = static_cast<std::uint8_t>(N - 1);
        for (std::size_t i = 0; i < N - 1; ++i)
            chars[i] = text[i];
    }

    // Copies the length byte, the characters and the terminator; the rest of
    // the field becomes zero, so no stale tail survives a copy. A length byte
    // beyond the field's capacity is cut to it rather than read past the field.
    constexpr FixedText(const FixedText& other) { assign(other); }
    constexpr FixedText& operator=(const FixedText& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }

    constexpr std::size_t size() const { return std::min<std::size_t>(length, capacity); }
    constexpr bool empty() const { return length == 0; }
    const char* c_str() const { return chars; }
    constexpr std::string_view view() const { return std::string_view(chars, size()); }

private:
    constexpr void assign(const FixedText& other)
    {
        for (char& c : chars)
            c = 0;
        const std::size_t n = other.size();
        length = static_cast<std::uint8_t>(n);
        for (std::size_t i = 0; i < n; ++i)
            chars[i] = other.chars[i];
        chars[n] = 0;
    }
};

struct USBDeviceFilter {
    eUSBDeviceType type = eUSBDeviceType::USB;
    std::uint16_t vendorID = 0;    // 0: any vendor
    std::uint16_t productID = 0;   // 0: any product
    // A GUID in braced text form or a placeholder; carried, never compared.
    FixedText<40> interfaceGuid;
    // The IOKit class to match; empty: the filter names no class.
    FixedText<54> ioClassName;

    constexpr USBDeviceFilter() = default;

    template <std::size_t G, std::size_t C>
    constexpr USBDeviceFilter(eUSBDeviceType type_, std::uint16_t vendorID_, std::uint16_t productID_,
                              const char (&interfaceGuid_)[G], const char (&ioClassName_)[C])
        : type(type_), vendorID(vendorID_), productID(productID_),
          interfaceGuid(interfaceGuid_), ioClassName(ioClassName_)
    {
    }

    // The identity of a device found with this filter, read by the reader that
    // the filter's type selects (see USBDeviceFactory).
    bool getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info,
                                  bool withStrings) const;
};

static_assert(sizeof(FixedText<40>) == 40 && sizeof(FixedText<54>) == 54);
static_assert(offsetof(USBDeviceFilter, interfaceGuid) == 8);
static_assert(offsetof(USBDeviceFilter, ioClassName) == 48);

} // namespace QX::HWIO
