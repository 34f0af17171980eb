// Filter records: fixed text fields and the copy rule.
#include "hwio/USBDeviceDB.h"
#include "hwio/USBDeviceFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace QX::HWIO;

namespace {

// Every byte of the field after the terminator.
template <std::size_t N>
bool tailIsZero(const FixedText<N>& text)
{
    // The field is read as raw bytes. The index starts at 1 + length + 1 because byte 0 holds the
    // length, the characters start at byte 1 and the terminator sits at 1 + length. For "abc" in a
    // 40-byte field, bytes 5 to 39 are checked.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&text);
    for (std::size_t i = 1 + text.length + 1; i < N; ++i)
        if (bytes[i] != 0)
            return false;
    // A text that fills its field leaves no tail to check, so the loop never runs and the answer
    // is true.
    return true;
}

// A filter whose text fields are full of garbage behind a short text.
USBDeviceFilter dirtyFilter()
{
    USBDeviceFilter f;
    // Every byte is set to 0xAB, including the text tails, so a copy that carries bytes past the
    // terminator shows up as nonzero tail bytes.
    std::memset(static_cast<void*>(&f), 0xAB, sizeof f);
    f.type = eUSBDeviceType::HID;
    f.vendorID = 1;
    f.productID = 2;
    f.interfaceGuid.length = 3;
    // The memcpy moves 4 bytes, so the terminator is copied with "abc"; everything after it stays
    // 0xAB.
    std::memcpy(f.interfaceGuid.chars, "abc", 4);
    f.ioClassName.length = 2;
    std::memcpy(f.ioClassName.chars, "IO", 3);
    return f;
}

} // namespace

TEST(FilterCopy, CopyOfMeridanDfuRecordEqualsItWithZeroTails)
{
    const USBDeviceFilter& record = USBDeviceDB::MeridanPilvarR7G2DFU;
    USBDeviceFilter copy = record;
    EXPECT_EQ(copy.type, record.type);
    EXPECT_EQ(copy.vendorID, record.vendorID);
    EXPECT_EQ(copy.productID, record.productID);
    EXPECT_EQ(copy.interfaceGuid.view(), "qxdfu-guid-magic");
    EXPECT_EQ(copy.ioClassName.view(), "IOUSBDevice");
    // The terminator must sit right at chars[length] for c_str() and view() to agree.
    EXPECT_EQ(copy.interfaceGuid.chars[copy.interfaceGuid.length], 0);
    EXPECT_EQ(copy.ioClassName.chars[copy.ioClassName.length], 0);
    EXPECT_TRUE(tailIsZero(copy.interfaceGuid));
    EXPECT_TRUE(tailIsZero(copy.ioClassName));
    EXPECT_STREQ(copy.ioClassName.c_str(), "IOUSBDevice");
}

TEST(FilterCopy, NewCopyAndAssignmentZeroWhatTheSourceHeldBehindItsText)
{
    const USBDeviceFilter dirty = dirtyFilter();
    // The source must really hold garbage; otherwise the zero-tail checks below would pass
    // whatever the copy does.
    ASSERT_FALSE(tailIsZero(dirty.interfaceGuid));

    const USBDeviceFilter constructed = dirty;
    EXPECT_EQ(constructed.interfaceGuid.view(), "abc");
    EXPECT_EQ(constructed.ioClassName.view(), "IO");
    EXPECT_TRUE(tailIsZero(constructed.interfaceGuid));
    EXPECT_TRUE(tailIsZero(constructed.ioClassName));

    // Assigning a short text over a long one leaves no stale characters.
    USBDeviceFilter assigned = USBDeviceDB::MeridanPilvarR7G2DFU;
    // The target holds a longer interface text (16 characters against 3), so any byte the
    // assignment failed to clear would show in its tail.
    assigned = dirty;
    EXPECT_EQ(assigned.type, eUSBDeviceType::HID);
    EXPECT_EQ(assigned.ioClassName.view(), "IO");
    EXPECT_TRUE(tailIsZero(assigned.interfaceGuid));
    EXPECT_TRUE(tailIsZero(assigned.ioClassName));
}

// The bytes are compared whole, 0xAB tails included, so self-assignment must leave even the
// garbage behind the terminator as it was.
TEST(FilterCopy, SelfAssignmentChangesNothing)
{
    USBDeviceFilter f = dirtyFilter();
    unsigned char before[sizeof f];
    std::memcpy(before, static_cast<const void*>(&f), sizeof f);
    // The assignment goes through a reference, so one object is both source and target.
    USBDeviceFilter& alias = f;
    f = alias;
    EXPECT_EQ(std::memcmp(before, static_cast<const void*>(&f), sizeof f), 0);
}

TEST(FilterCopy, LongestTextsFillTheirFieldsExactly)
{
    // 38 and 52 characters are the most the two fields hold. The GUID is 2 braces, 32 hex digits
    // and 4 dashes.
    static constexpr USBDeviceFilter full{eUSBDeviceType::FX2, 0xF1A7, 0x1234,
                                          "{01234567-89AB-CDEF-0123-456789ABCDEF}",
                                          "xx_tavik_driver_QXAstrelV7MultichannelAudioInterface"};
    const USBDeviceFilter copy = full;
    EXPECT_EQ(copy.interfaceGuid.length, 38);
    EXPECT_EQ(copy.ioClassName.length, 52);
    EXPECT_EQ(copy.interfaceGuid.chars[38], 0);   // the field's last byte
    EXPECT_EQ(copy.ioClassName.chars[52], 0);
    // 40 bytes = 1 length byte + 38 characters + 1 terminator; 54 is made the same way from 52.
    EXPECT_EQ(sizeof copy.interfaceGuid, 40u);
    EXPECT_EQ(sizeof copy.ioClassName, 54u);
    EXPECT_EQ(std::string(copy.ioClassName.c_str()), "xx_tavik_driver_QXAstrelV7MultichannelAudioInterface");
}

TEST(FilterCopy, LengthByteBeyondTheFieldIsCutToIt)
{
    USBDeviceFilter f = dirtyFilter();
    f.interfaceGuid.length = 200;   // claims more than the 38 characters the field holds
    const USBDeviceFilter copy = f;
    // A length past capacity is clamped to 38 in the copy, and the terminator goes into the
    // field's last byte.
    EXPECT_EQ(copy.interfaceGuid.length, 38);
    EXPECT_EQ(copy.interfaceGuid.chars[38], 0);
}
