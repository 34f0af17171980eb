/*
 * Checks USBDevice::statusAsString, which turns a 32-bit status code into a fixed text and gives
 * "unknown" for any code without a row. The tests compare sample rows, then codes right next to
 * listed ones. They then count the known codes over whole ranges, so a missing or an extra row
 * shows up without every text being listed.
 */
#include "hwio/USBDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using QX::HWIO::USBDevice;

namespace {

std::string text(std::uint32_t code)
{
    return USBDevice::statusAsString(code);
}

TEST(StatusText, KnownCodesGiveTheirTexts)
{
    struct Row { std::uint32_t code; const char* text; };
    const Row rows[] = {
        {0x00000000, "success"},
        {0x0BADBABE, "device not connected"},
        {0xE0000001, "kIOReturnInvalid: should never be seen"},
        {0xE00002BC, "general error"},
        {0xE00002C5, "exclusive access and device already open"},
        {0xE00002CA, "General I/O error"},
        {0xE00002CC, "can't acquire lock"},
        {0xE00002DB, "no space for data"},
        {0xE00002DD, "port already exists"},
        {0xE00002F0, "data was not found"},
        {0xE0004001, "Pipe stall, bad CRC"},
        {0xE000400C, "Buffer Overrun (Host hardware failure on data out, PCI busy?)"},
        {0xE000400E, "Transaction not sent"},
        {0xE000400F, "Transaction not sent"},
        {0xE000404A, "A synchronous USB request was made on the workloop thread (from a callback?)."},
        {0xE000404F, "Pipe has stalled"},
        {0xE0004061, "Pipe ref not recognized"},
        {0xFFFFFFFF, "(Minus One: -1)"},
    };
    // Streaming the code in hex names the failing row.
    for (const Row& row : rows)
        EXPECT_EQ(text(row.code), row.text) << std::hex << row.code;
}

TEST(StatusText, CodesWithoutARowAreUnknown)
{
    // Each code is either one away from a listed code or a listed low part under a different high
    // part (0x000002BC, 0xE00102BC). This shows that the whole 32-bit value is matched.
    for (std::uint32_t code : {0x00000001u, 0x0BADBABFu, 0xE0000000u, 0xE00002BBu, 0xE00002CBu,
                               0xE00002DCu, 0xE00002F1u, 0xE0004000u, 0xE0004004u, 0xE0004062u,
                               0xFFFFFFFEu, 0x000002BCu, 0xE00102BCu})
        EXPECT_EQ(text(code), "unknown") << std::hex << code;
}

// The table holds exactly 79 codes: 51 common ones, 24 of the USB family and
// the four single ones. Counting over the ranges catches a missing or an
// invented row without restating every text.
TEST(StatusText, TableCoversExactlyTheListedCodes)
{
    auto countKnown = [](std::uint32_t first, std::uint32_t last) {
        int known = 0;
        for (std::uint32_t code = first; code <= last; ++code)
            known += text(code) != "unknown";
        return known;
    };
    // The range holds 0x2F0 - 0x2BC + 1 = 53 codes, so 51 known codes leave exactly two gaps:
    // 0xE00002CB and 0xE00002DC, both checked above.
    EXPECT_EQ(countKnown(0xE00002BC, 0xE00002F0), 51);
    EXPECT_EQ(countKnown(0xE0004000, 0xE00040FF), 24);
    EXPECT_EQ(countKnown(0xE0000000, 0xE00002BB), 1);
    EXPECT_EQ(countKnown(0xE00002F1, 0xE0003FFF), 0);
    EXPECT_EQ(countKnown(0, 0xFFFF), 1);
}

} // namespace
