/*
 * Builds standard USB descriptors as little-endian byte vectors and answers GET_DESCRIPTOR
 * requests from them. Device and string descriptors are built whole. A configuration is started
 * with beginConfiguration, extended with appendInterface and appendEndpoint, and closed with
 * finishConfiguration, which must come last because it writes the final size into the header.
 * answerGetDescriptor picks the descriptor a setup packet asks for, and answer copies at most
 * wLength bytes of it into the host's buffer.
 */
#include "usbsim/descriptors.h"

#include <algorithm>
#include <cstring>

namespace usbsim {
namespace {

// Low byte first, as USB fields are laid out: 0x0200 becomes 00 02.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Decodes one code point; a malformed sequence yields U+FFFD and consumes one byte.
char32_t nextCodePoint(const std::string& s, std::size_t& i)
{
    // Precondition: i < s.size(). On return, i has moved past what was consumed.
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) -> int {
        // A sequence cut short by the end of the text counts as malformed.
        if (i + k >= s.size())
            return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // min rejects overlong forms. For example, C0 80 decodes to 0, which is below 0x80, so it
    // yields U+FFFD.
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A stray continuation byte or a byte from F8 to FF cannot start a sequence.
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const int c = cont(static_cast<std::size_t>(k));
        if (c < 0) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded again
            // as a possible lead byte.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | static_cast<char32_t>(c);
    }
    // Surrogate code points and values above U+10FFFF are rejected the same way as overlong forms.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

} // namespace

std::vector<std::uint8_t> makeDeviceDescriptor(std::uint16_t vendorId, std::uint16_t productId,
                                               std::uint16_t bcdDevice, std::uint8_t iManufacturer,
                                               std::uint8_t iProduct, std::uint8_t iSerialNumber)
{
    std::vector<std::uint8_t> d{18, usb::deviceDescriptorType};
    put16(d, 0x0200);     // bcdUSB
    d.push_back(0x00);    // class defined by the interfaces
    d.push_back(0x00);
    d.push_back(0x00);
    d.push_back(64);      // bMaxPacketSize0
    put16(d, vendorId);
    put16(d, productId);
    put16(d, bcdDevice);
    d.push_back(iManufacturer);
    d.push_back(iProduct);
    d.push_back(iSerialNumber);
    d.push_back(1);       // bNumConfigurations
    return d;
}

std::vector<std::uint8_t> makeStringDescriptor(const std::string& utf8)
{
    std::vector<std::uint8_t> d{2, usb::stringDescriptorType};
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = nextCodePoint(utf8, i);
        std::vector<std::uint16_t> units;
        // Code points above the BMP become a surrogate pair. For U+1F600, v = 0xF600, giving D83D
        // then DE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            units = {static_cast<std::uint16_t>(0xD800 + (v >> 10)),
                     static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF))};
        } else {
            units = {static_cast<std::uint16_t>(cp)};
        }
        // The text is cut at a whole code point, so a pair is never split. The largest descriptor
        // is 2 header bytes plus 126 units, which is 254 bytes; the rest of the text is dropped.
        if (d.size() + 2 * units.size() > 254)   // bLength is one byte; keep it even
            break;
        for (auto u : units)
            put16(d, u);
    }
    // bLength is filled in once the size is known. An empty text gives a 2-byte descriptor with no
    // characters.
    d[0] = static_cast<std::uint8_t>(d.size());
    return d;
}

std::vector<std::uint8_t> makeLanguageDescriptor()
{
    // LANGID 0x0409, stored low byte first.
    return {4, usb::stringDescriptorType, 0x09, 0x04};
}

std::vector<std::uint8_t> beginConfiguration(std::uint8_t numInterfaces)
{
    // wTotalLength (bytes 2 and 3) stays zero until finishConfiguration patches it.
    return {9, usb::configurationDescriptorType, 0, 0, numInterfaces,
            1,      // bConfigurationValue
            0,      // iConfiguration
            0x80,   // bus powered
            250};   // 500 mA
}

void finishConfiguration(std::vector<std::uint8_t>& configuration)
{
    // The total counts every byte appended so far, including this 9-byte header, so it must be
    // called after the last append.
    const auto total = static_cast<std::uint16_t>(configuration.size());
    configuration[2] = static_cast<std::uint8_t>(total & 0xFF);
    configuration[3] = static_cast<std::uint8_t>(total >> 8);
}

void appendInterface(std::vector<std::uint8_t>& out, std::uint8_t number, std::uint8_t alternate,
                     std::uint8_t numEndpoints, std::uint8_t cls, std::uint8_t subClass,
                     std::uint8_t protocol)
{
    const std::uint8_t d[] = {9, usb::interfaceDescriptorType, number, alternate, numEndpoints,
                              cls, subClass, protocol, 0};
    out.insert(out.end(), std::begin(d), std::end(d));
}

void appendEndpoint(std::vector<std::uint8_t>& out, std::uint8_t address, std::uint8_t attributes,
                    std::uint16_t maxPacketSize)
{
    out.push_back(7);
    out.push_back(usb::endpointDescriptorType);
    out.push_back(address);
    out.push_back(attributes);
    put16(out, maxPacketSize);
    out.push_back(1);   // bInterval
}

std::int32_t answer(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                    const std::vector<std::uint8_t>& bytes)
{
    // The answer is cut to what the host asked for. An 18-byte device descriptor requested with
    // wLength 8 yields 8 bytes. lenDone is set even when data is null.
    const auto n = std::min<std::size_t>(bytes.size(), setup.wLength);
    if (n > 0 && data)
        std::memcpy(data, bytes.data(), n);
    lenDone = static_cast<std::uint32_t>(n);
    return ioreturn::success;
}

std::int32_t answerGetDescriptor(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                 const StandardDescriptors& descriptors)
{
    // Only standard device-to-host requests aimed at the device are served; every other request
    // type or code stalls.
    if (setup.bmRequestType != 0x80 || setup.bRequest != usb::getDescriptor)
        return ioreturn::pipeStalled;
    // The high byte of wValue selects the descriptor type and the low byte selects its index.
    const auto index = static_cast<std::uint8_t>(setup.wValue & 0xFF);
    switch (setup.wValue >> 8) {
    case usb::deviceDescriptorType:
        return answer(setup, data, lenDone, descriptors.device);
    case usb::configurationDescriptorType:
        if (index != 0)
            return ioreturn::pipeStalled;
        return answer(setup, data, lenDone, descriptors.configuration);
    case usb::stringDescriptorType:
        // Index 0 is the language list. Indices 1 to 3 are fixed, so a device descriptor must name
        // strings with these same numbers.
        switch (index) {
        case 0: return answer(setup, data, lenDone, makeLanguageDescriptor());
        case 1: return answer(setup, data, lenDone, makeStringDescriptor(descriptors.manufacturer));
        case 2: return answer(setup, data, lenDone, makeStringDescriptor(descriptors.product));
        case 3: return answer(setup, data, lenDone, makeStringDescriptor(descriptors.serialNumber));
        default: return ioreturn::pipeStalled;
        }
    default:
        return ioreturn::pipeStalled;
    }
}

} // namespace usbsim
