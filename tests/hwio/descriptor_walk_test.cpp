/*
 * Checks how getNext steps from one USB descriptor to the next inside a byte block, and how it
 * reports bad lengths. Each test lays out raw descriptor bytes and walks them with getNext through
 * a helper that captures standard output. It then checks the returned pointer, the remaining byte
 * count passed by reference and the exact line printed. A well-formed walk prints nothing, while a
 * bad length prints one line and ends with a null pointer.
 */
#include "hwio/USBDescriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using QX::HWIO::USB::DescriptorHeader;
using QX::HWIO::USB::Descriptor::getNext;

namespace {

// The pointer aims into the vector's storage, so it holds only while the vector lives unresized;
// tests compare such pointers to see where getNext landed.
const DescriptorHeader* at(const std::vector<std::uint8_t>& block, std::size_t offset)
{
    return reinterpret_cast<const DescriptorHeader*>(block.data() + offset);
}

// Runs getNext and gives what it printed on standard output.
std::string step(const DescriptorHeader* start, unsigned& remaining, const DescriptorHeader*& next)
{
    testing::internal::CaptureStdout();
    next = getNext(start, remaining);
    return testing::internal::GetCapturedStdout();
}

TEST(DescriptorWalk, StepsThroughAWellFormedBlockAndEndsSilently)
{
    // configuration (9), interface (9), DFU functional (7)
    std::vector<std::uint8_t> block = {9, 2, 25, 0, 1, 1, 0, 0x80, 50,
                                       9, 4, 0, 0, 0, 0xFE, 1, 2, 0,
                                       7, 0x21, 0x0B, 0xFF, 0, 0, 4};
    // With 25 bytes, each step subtracts the length of the descriptor it leaves behind: 25 - 9 =
    // 16, then 16 - 9 = 7, then 7 - 7 = 0.
    unsigned remaining = block.size();
    const DescriptorHeader* next = nullptr;

    EXPECT_EQ(step(at(block, 0), remaining, next), "");
    EXPECT_EQ(next, at(block, 9));
    EXPECT_EQ(remaining, 16u);

    EXPECT_EQ(step(next, remaining, next), "");
    EXPECT_EQ(next, at(block, 18));
    EXPECT_EQ(remaining, 7u);

    // The last descriptor ends exactly at the end of the block.
    EXPECT_EQ(step(next, remaining, next), "");
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(remaining, 0u);
}

TEST(DescriptorWalk, NullStartEndsWithoutMessage)
{
    unsigned remaining = 10;
    const std::vector<std::uint8_t> sentinel = {2, 0};
    // The start value is non-null, so the test shows that getNext clears next rather than leaving
    // it as it was.
    const DescriptorHeader* next = at(sentinel, 0);
    EXPECT_EQ(step(nullptr, remaining, next), "");
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(remaining, 10u);
}

TEST(DescriptorWalk, BadStartLengthPrintsAndKeepsTheRemainingSize)
{
    struct Case { std::vector<std::uint8_t> block; unsigned remaining; const char* message; };
    // The cases are a zero length, a length past the remaining size, and nothing remaining at all;
    // in each one the remaining size stays as passed in.
    const Case cases[] = {
        {{0, 4, 9, 4}, 4, "invalid descriptor size: pStart->bLength = 0, uRemainingSize = 4\n"},
        {{9, 4, 0, 0}, 4, "invalid descriptor size: pStart->bLength = 9, uRemainingSize = 4\n"},
        {{200, 2}, 0, "invalid descriptor size: pStart->bLength = 200, uRemainingSize = 0\n"},
    };
    for (const Case& c : cases) {
        unsigned remaining = c.remaining;
        const DescriptorHeader* next = nullptr;
        EXPECT_EQ(step(at(c.block, 0), remaining, next), c.message);
        EXPECT_EQ(next, nullptr);
        EXPECT_EQ(remaining, c.remaining);
    }
}

TEST(DescriptorWalk, NextDescriptorOverrunningTheBlockPrintsAndEndsTheWalk)
{
    // The first descriptor takes 4 of the 8 bytes and the next claims 9 of the 4 left. The message
    // shows the reduced size of 4, yet the walk ends with nothing remaining.
    std::vector<std::uint8_t> block = {4, 2, 0, 0, 9, 4, 0, 0};
    unsigned remaining = block.size();
    const DescriptorHeader* next = at(block, 0);
    EXPECT_EQ(step(at(block, 0), remaining, next),
              "invalid descriptor size: pNext->bLength = 9, uRemainingSize = 4\n");
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(remaining, 0u);
}

TEST(DescriptorWalk, ZeroLengthNextIsReturnedAndStopsTheFollowingStep)
{
    // At offset 3 the length byte is 0. Such a next descriptor is handed back without a message,
    // and only the step that starts from it complains.
    std::vector<std::uint8_t> block = {3, 2, 0, 0, 5, 0};
    unsigned remaining = block.size();
    const DescriptorHeader* next = nullptr;
    EXPECT_EQ(step(at(block, 0), remaining, next), "");
    ASSERT_EQ(next, at(block, 3));
    EXPECT_EQ(remaining, 3u);

    EXPECT_EQ(step(next, remaining, next),
              "invalid descriptor size: pStart->bLength = 0, uRemainingSize = 3\n");
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(remaining, 3u);
}

} // namespace
