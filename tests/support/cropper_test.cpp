// The string cropper keeps the mode and its own byte-exact copy of the text,
// with an empty abbreviation table that takes no storage.
#include "support/uia/StringCropper.h"

#include <gtest/gtest.h>

#include <string>

using QX::GP::CharSequence;
using QX::GP::StringCropper;

TEST(StringCropper, BuildsFromModeAndText)
{
    const char dot[] = ".";
    const QX::UIA::StringCropper cropper(StringCropper::eCropModeEnd, CharSequence<char>{dot, 1});
    // The test pins the number that mode() reports for eCropModeEnd to 1.
    EXPECT_EQ(cropper.mode(), 1u);
    EXPECT_EQ(cropper.text(), ".");
    EXPECT_TRUE(cropper.abbreviations().empty());
    // A capacity of zero, and not just emptiness, shows that the abbreviation table holds no
    // allocation at all.
    EXPECT_EQ(cropper.abbreviations().capacity(), 0u);
}

TEST(StringCropper, CopiesExactlyTheSequenceWhateverItHolds)
{
    // The cases cover a null pointer with length zero, which must give an empty text, a non-null
    // pointer with length zero, an embedded zero that must survive, and a length shorter than the
    // literal, so only the first three bytes are copied.
    const struct {
        const char* data;
        std::size_t length;
        std::string expected;
    } cases[] = {
        {nullptr, 0, ""},
        {"ignored", 0, ""},
        {"a\0b", 3, std::string("a\0b", 3)},
        {"abcdef", 3, "abc"},  // no terminating zero needed
    };
    for (const auto& c : cases) {
        const StringCropper cropper(StringCropper::eCropModeEnd, CharSequence<char>{c.data, c.length});
        EXPECT_EQ(cropper.text(), c.expected);
        EXPECT_EQ(cropper.text().size(), c.length);
    }
}

TEST(StringCropper, KeepsItsTextWhenTheCallerChangesOrFreesTheSequence)
{
    auto* buffer = new char[4]{'a', 'b', 'c', 'd'};
    const StringCropper cropper(StringCropper::eCropModeEnd, CharSequence<char>{buffer, 4});
    // The buffer is changed and then freed before text() is read, so the test passes only if the
    // cropper copied the bytes at construction.
    buffer[0] = 'X';
    delete[] buffer;
    EXPECT_EQ(cropper.text(), "abcd");
}

TEST(StringCropper, RefusesASequenceOfTheLargestStringSizeOrLonger)
{
    const char c = 'x';
    // The one-character buffer sits behind a huge length, so these cases pass only if the size is
    // refused with std::length_error before anything is copied.
    for (const std::size_t tooLong : {std::string().max_size(), std::string().max_size() + 1})
        EXPECT_THROW(StringCropper(StringCropper::eCropModeEnd, CharSequence<char>{&c, tooLong}), std::length_error)
            << tooLong;
}
