// CityHash64 against the published known answers of version 1.1. The lengths
// reach every route of the algorithm: each short-input branch (0, 1-3, 4-7,
// 8-16, 17-32, 33-64) and the 64-byte block loop with one and several blocks
// and with a last block that is full or partial.
#include "support/symbol/CityHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Input: the first `length` bytes of the pattern byte i = (i*31 + 7) mod 256.
struct KnownAnswer {
    std::size_t length;
    std::uint64_t hash;
};

const KnownAnswer kPatternAnswers[] = {
    {0, 0x9ae16a3b2f90404fULL},
    {1, 0x57821efdee1b7472ULL},
    {2, 0x0265679dff512f39ULL},
    {3, 0x5f043801775be181ULL},
    {4, 0xdcf15d9b38b260fcULL},
    {5, 0xc29967beedaa8a55ULL},
    {7, 0x545ac134b57925ffULL},
    {8, 0xd14693440d28f69aULL},
    {9, 0xc9d4703fa3ced177ULL},
    {15, 0xc338033dfa6dca8dULL},
    {16, 0xd9b28ec31be83978ULL},
    {17, 0xffb7cd799a150d69ULL},
    {24, 0x544ca270755e17e9ULL},
    {31, 0x61a0625587879a75ULL},
    {32, 0x5b0213e62a3ca399ULL},
    {33, 0x37bd955848865317ULL},
    {48, 0x4bd29ca0bbfd9160ULL},
    {63, 0x3e4dbdb0524cf872ULL},
    {64, 0x98f31c3485efcafdULL},
    {65, 0xdfac987fbccbc482ULL},
    {100, 0xe6bb584d5ea5d92aULL},
    {127, 0xb00bce0079122557ULL},
    {128, 0xd44aca4dd8ff4e3bULL},
    {129, 0x36353717055fa7b7ULL},
    {191, 0xa24e13b97792472aULL},
    {192, 0x1fa55a5e7fa5192cULL},
    {255, 0xa11961986b66ab6aULL},
    {256, 0x27de385f553bc690ULL},
    {257, 0x60752d1a14f40e21ULL},
    {500, 0x8ff62f2a6ae9e0caULL},
    {1000, 0x13763b9280a42ca3ULL},
    {1024, 0x951d019e0a4ef05aULL},
    {2048, 0x28cab3ea292656f7ULL},
};

std::vector<char> pattern(std::size_t length)
{
    std::vector<char> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) % 256);
    return bytes;
}

} // namespace

TEST(CityHash64, MatchesTheKnownAnswersOfEveryRoute)
{
    for (const auto& answer : kPatternAnswers) {
        const std::vector<char> bytes = pattern(answer.length);
        EXPECT_EQ(CityHash64(bytes.data(), bytes.size()), answer.hash) << "length " << answer.length;
    }
}

TEST(CityHash64, MatchesTheKnownAnswersOfTexts)
{
    const struct {
        std::string text;
        std::uint64_t hash;
    } texts[] = {
        {"gp", 0x2524453a0fb2c77cULL},
        {"gp.resource.tracker", 0xae45201eefd0ab60ULL},
        {"a", 0xb3454265b6df75e3ULL},
        {"hello world", 0x588fb7478bd6b01bULL},
    };
    for (const auto& t : texts)
        EXPECT_EQ(CityHash64(t.text.data(), t.text.size()), t.hash) << t.text;
}

TEST(CityHash64, ReadsOnlyTheGivenBytesAtAnyAlignment)
{
    // The same bytes at another address give the same hash, and bytes beyond
    // the length do not count.
    const std::vector<char> bytes = pattern(2048 + 16);
    for (std::size_t length : {3u, 12u, 31u, 63u, 200u}) {
        const std::uint64_t aligned = CityHash64(bytes.data(), length);
        std::vector<char> shifted(length + 9, '\xAA');
        std::copy(bytes.begin(), bytes.begin() + length, shifted.begin() + 1);
        EXPECT_EQ(CityHash64(shifted.data() + 1, length), aligned) << length;
    }
}
