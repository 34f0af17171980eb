#pragma once
// The firmware image format that the Meridan R7 G2 accepts:
//   0  "MR7G2FW\0"
//   8  revision, uint16 LE
//   10 format version, uint16 LE (1)
//   12 total length in bytes, uint32 LE
//   16 body (xorshift32 bytes seeded 0x4D523747)
//   last 4 bytes: CRC-32 (IEEE) of everything before, LE
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace usbsim {

constexpr std::size_t firmwareImageMinimumSize = 20;

// A valid image of `size` bytes carrying `revision`. Sizes below the minimum
// give the first `size` bytes of a minimal image, which no device accepts.
std::vector<std::uint8_t> makeFirmwareImage(std::uint16_t revision, std::size_t size);

// CRC-32 as the image trailer uses it (reflected, polynomial 0xEDB88320).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

// The revision an image carries when it is whole and valid: at least the
// minimum size, the magic, a length field equal to the size, a matching CRC.
std::optional<std::uint16_t> validFirmwareRevision(const std::vector<std::uint8_t>& image);

} // namespace usbsim
