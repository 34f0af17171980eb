// UTF-16 to UTF-8 by our own decoder (apply, fromUTF, chseqref, StringCF)
// and by CoreFoundation's (utf8String), and the CF reference holder.
#include "support/corefoundation/ScopedCFTypeRef.h"
#include "support/corefoundation/utf8String.h"
#include "support/gp/StringCF.h"
#include "support/gp/StringUtil.h"
#include "support/gp/utf_to_utf.h"

#include <CoreFoundation/CoreFoundation.h>
#include <qxplatform/testing.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qxplatform::testing;
using QX::GP::StringCF;
using Utf = QX::GP::details::utf_to_utf<char, char16_t, true>;

// Each case pairs a name that becomes the test name with UTF-16 input units and the exact UTF-8
// bytes expected from them.
struct Case {
    const char* name;
    std::u16string units;
    std::string bytes;
};

// The lenient rules: a high surrogate followed by anything but a low drops both units, and in
// high-high-low the second high is swallowed, leaving the low alone. A lone low or a trailing high
// is dropped, and a zero unit stays as a zero byte.
const Case kCases[] = {
    {"ascii", u"A", "A"},
    {"two bytes", u"\u00E9", "\xC3\xA9"},
    {"three bytes", u"\u20AC", "\xE2\x82\xAC"},
    {"highest BMP", u"\uFFFF", "\xEF\xBF\xBF"},
    {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
    {"highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
    {"high then letter loses both", {0xD83D, 0x0041}, ""},
    {"high swallows high", {0xD83D, 0xD83D, 0xDE00}, ""},
    {"lone low dropped", {0xDE00, 0x0041}, "A"},
    {"high at end dropped", {0x0041, 0xD83D}, "A"},
    {"empty", u"", ""},
    {"only ill-formed", {0xDC00, 0xDFFF, 0xD800}, ""},
    {"zero unit kept", {0x0061, 0x0000, 0x0062}, std::string("a\0b", 3)},
    {"mixed", {0x0052, 0x00E9, 0xD83D, 0xDE00, 0xDE00, 0x20AC}, "R\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC"},
};

class TextTable : public ::testing::TestWithParam<Case> {};

TEST_P(TextTable, EveryLenientRouteGivesTheSameBytes)
{
    const Case& c = GetParam();
    EXPECT_EQ(Utf::apply(c.units), c.bytes);
    // fromUTF and the chseqref wrapper must agree byte for byte with apply.
    EXPECT_EQ(QX::GP::StringUtil::fromUTF<char16_t>(c.units.data(), c.units.size()), c.bytes);
    QX::GP::details::utf_to_utf_chseqref<char, char16_t, true> seq;
    EXPECT_EQ(seq.create(c.units.data(), c.units.data() + c.units.size()).str(), c.bytes);

    // Offer lets the CFString expose its UTF-16 units directly, Refuse forces StringCF to copy
    // them, and the C-string storage is refused in both cases.
    for (Storage chars : {Storage::Offer, Storage::Refuse}) {
        CFStringRef s = createString(c.units, Storage::Refuse, chars);
        EXPECT_EQ(static_cast<const std::string&>(StringCF(s)), c.bytes)
            << (chars == Storage::Offer ? "direct units" : "copied units");
        CFRelease(s);
    }
}

INSTANTIATE_TEST_SUITE_P(Units, TextTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             // Test names allow only letters, digits and underscores, so "two
                             // bytes" becomes "two_bytes".
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Text whose last pair straddles the stack buffer's end when it is one unit longer.
std::u16string longText(std::size_t units)
{
    std::u16string text;
    const char16_t pattern[] = {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00};
    // The pattern repeats a letter, a two-byte character, a three-byte character and a surrogate
    // pair.
    while (text.size() < units)
        text += pattern[text.size() % 5];
    // The last three units are overwritten with a letter and a surrogate pair, so the text always
    // ends in a complete pair whatever unit the cycle left there.
    text[units - 3] = u'x';
    text[units - 2] = 0xD83D;
    text[units - 1] = 0xDE00;
    return text;
}

TEST(StringCF, StackAndHeapCopiesMatchTheDirectRoute)
{
    // The lengths sit either side of 65536 and well beyond it, so the final pair falls before,
    // across or after that boundary, and the stack and heap copies are both compared against
    // apply.
    for (std::size_t units : {std::size_t{65535}, std::size_t{65536}, std::size_t{65537}, std::size_t{100000}}) {
        const std::u16string text = longText(units);
        CFStringRef direct = createString(text, Storage::Refuse, Storage::Offer);
        CFStringRef copied = createString(text, Storage::Refuse, Storage::Refuse);
        const std::string expected = Utf::apply(text);
        EXPECT_EQ(static_cast<const std::string&>(StringCF(direct)), expected) << units;
        EXPECT_EQ(static_cast<const std::string&>(StringCF(copied)), expected) << units;
        // The last four bytes must encode the final pair, so a pair split at the boundary would
        // fail here.
        EXPECT_EQ(expected.substr(expected.size() - 4), "\xF0\x9F\x98\x80");
        CFRelease(direct);
        CFRelease(copied);
    }
}

TEST(StringCF, NullAndEmptyAreEmpty)
{
    // A null reference gives an empty string instead of failing.
    EXPECT_TRUE(StringCF(nullptr).empty());
    CFStringRef empty = createString(u"", Storage::Refuse, Storage::Refuse);
    EXPECT_TRUE(StringCF(empty).empty());
    CFRelease(empty);
}

TEST(Utf8String, UsesTheStringsOwnBytesWhenOffered)
{
    ScopedFaults scope;
    // Resetting the counters keeps calls made by earlier tests out of the count checked below.
    resetCallCounts();
    CFStringRef s = createString(u"R7G2-000123", Storage::Offer, Storage::Refuse);
    EXPECT_EQ(qx::corefoundation::utf8String(s), "R7G2-000123");
    // A count of zero shows that the offered C string was used without a conversion call.
    EXPECT_EQ(callCount("CFStringGetCString"), 0u);
    CFRelease(s);
}

TEST(Utf8String, ConvertsThroughCoreFoundationOtherwise)
{
    CFStringRef s = createString(std::u16string{u'M', 0x00E9, 0xD83D, 0xDE00}, Storage::Refuse, Storage::Offer);
    EXPECT_EQ(qx::corefoundation::utf8String(s), "M\xC3\xA9\xF0\x9F\x98\x80");
    CFRelease(s);
}

TEST(Utf8String, RefusedConversionIsEmptyNotAPrefix)
{
    // A lone surrogate has no UTF-8 form; CoreFoundation's buffer then holds
    // the text before it, which must not leak out.
    CFStringRef s = createString(std::u16string{u'a', u'b', 0xD800, u'c'}, Storage::Refuse, Storage::Refuse);
    EXPECT_EQ(qx::corefoundation::utf8String(s), "");
    CFRelease(s);

    ScopedFaults scope;
    // The injected fault makes CFStringGetCString fail on valid text, and the result must still be
    // empty.
    injectFault("CFStringGetCString", 0);
    CFStringRef ok = createString(u"fine", Storage::Refuse, Storage::Refuse);
    EXPECT_EQ(qx::corefoundation::utf8String(ok), "");
    CFRelease(ok);
}

TEST(Utf8String, StopsAtTheFirstZeroUnlikeStringCF)
{
    const std::u16string units{u'a', 0x0000, u'b'};
    for (Storage cstr : {Storage::Offer, Storage::Refuse}) {
        CFStringRef s = createString(units, cstr, Storage::Refuse);
        // utf8String ends at the zero unit, while StringCF keeps all three bytes.
        EXPECT_EQ(qx::corefoundation::utf8String(s), "a");
        EXPECT_EQ(static_cast<const std::string&>(StringCF(s)), std::string("a\0b", 3));
        CFRelease(s);
    }
}

TEST(ScopedCFTypeRef, ReleasesExactlyOnce)
{
    using qx::corefoundation::detail::ScopedCFTypeRef;
    const auto before = liveObjects();
    {
        ScopedCFTypeRef<CFNumberRef> empty(nullptr);
        const SInt32 value = 0x1540;
        ScopedCFTypeRef<CFNumberRef> held(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value));
        ASSERT_NE(held.m_ref, nullptr);
        // A retain count of 1 shows that the holder adopts the created reference without retaining
        // it again.
        EXPECT_EQ(CFGetRetainCount(held.m_ref), 1);   // adopted, not retained again
        EXPECT_EQ(liveObjects(ObjectKind::CFNumber), before[ObjectKind::CFNumber] + 1);

        ScopedCFTypeRef<CFNumberRef> moved(std::move(held));
        // The moved-from holder is null, so only the moved holder releases the number when the
        // scope ends.
        EXPECT_EQ(held.m_ref, nullptr);
        EXPECT_EQ(liveObjects(ObjectKind::CFNumber), before[ObjectKind::CFNumber] + 1);
    }
    // An over-release would abort; a missing release shows here.
    EXPECT_TRUE(before.sameLeakableAs(liveObjects())) << describeDifference(before, liveObjects());
}

} // namespace
