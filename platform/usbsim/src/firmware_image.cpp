/*
 * Builds and checks simulated firmware images with a fixed little-endian layout: an eight-byte
 * magic at offset 0, a 16-bit revision at 8, the value 1 at 10, the 32-bit total length at 12,
 * then pseudo-random filler. The last four bytes hold a CRC-32 of every byte before them.
 * makeFirmwareImage writes this layout. validFirmwareRevision returns the revision only when the
 * size, magic, length field and checksum all agree.
 */
#include "usbsim/firmware_image.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace usbsim {
namespace {

constexpr char magic[8] = {'M', 'R', '7', 'G', '2', 'F', 'W', '\0'};

void put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x)
{
    v[at] = static_cast<std::uint8_t>(x);
    v[at + 1] = static_cast<std::uint8_t>(x >> 8);
}

void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x >> (8 * i));
}

std::uint32_t get32(const std::vector<std::uint8_t>& v, std::size_t at)
{
    std::uint32_t x = 0;
    // Reads from the highest byte down, so the first byte ends up lowest. For example, 0x00, 0x10,
    // 0x00, 0x00 reads as 0x1000 = 4096.
    for (int i = 3; i >= 0; --i)
        x = (x << 8) | v[at + static_cast<std::size_t>(i)];
    return x;
}

const std::array<std::uint32_t, 256>& crcTable()
{
    // Built once, on first use. 0xEDB88320 is the reflected CRC-32 polynomial, so crc32 gives the
    // common zlib-style checksum.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    const auto& table = crcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> makeFirmwareImage(std::uint16_t revision, std::size_t size)
{
    // The layout is always filled at least to the minimum size. If size is smaller, the final
    // resize cuts the image back and validFirmwareRevision rejects it at its size check.
    const std::size_t full = std::max(size, firmwareImageMinimumSize);
    std::vector<std::uint8_t> image(full, 0);
    std::memcpy(image.data(), magic, sizeof magic);
    put16(image, 8, revision);
    put16(image, 10, 1);
    put32(image, 12, static_cast<std::uint32_t>(full));
    // Xorshift filler from a fixed seed, so the same size always gives the same bytes.
    std::uint32_t x = 0x4D523747u;
    for (std::size_t i = 16; i < full - 4; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        image[i] = static_cast<std::uint8_t>(x);
    }
    put32(image, full - 4, crc32(image.data(), full - 4));
    image.resize(size);
    return image;
}

std::optional<std::uint16_t> validFirmwareRevision(const std::vector<std::uint8_t>& image)
{
    if (image.size() < firmwareImageMinimumSize)
        return std::nullopt;
    if (std::memcmp(image.data(), magic, sizeof magic) != 0)
        return std::nullopt;
    // A truncated or padded copy fails here, because the stored length no longer matches the size.
    if (get32(image, 12) != image.size())
        return std::nullopt;
    if (get32(image, image.size() - 4) != crc32(image.data(), image.size() - 4))
        return std::nullopt;
    return static_cast<std::uint16_t>(image[8] | (image[9] << 8));
}

} // namespace usbsim
