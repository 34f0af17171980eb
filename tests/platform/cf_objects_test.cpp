// CoreFoundation objects of the stand-in and the system log.
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/usb/IOUSBLib.h>
#include <asl.h>
#include <qxplatform/testing.h>

#include <gtest/gtest.h>

#include <syslog.h>

namespace {

using namespace qxplatform::testing;

// Counts the live objects when the fixture is built and checks in TearDown that no leakable kind
// has grown, printing the difference if one has. Each test must therefore release everything it
// creates.
class CFTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        const auto after = liveObjects();
        EXPECT_TRUE(m_before.sameLeakableAs(after)) << describeDifference(m_before, after);
    }
    ScopedFaults m_faults;
    ObjectCounts m_before = liveObjects();
};

TEST_F(CFTest, NarrowingANumberKeepsTheLowBitsAndSaysSo)
{
    struct Case {
        SInt64 stored;
        CFNumberType readAs;
        SInt64 expected;
        bool fits;
    };
    // Each stored 64-bit value is read back at a narrower type: the low bits are kept, and the
    // returned flag says whether the value fit. 0x12345 read as SInt16 keeps 0x2345, 0x1FF read as
    // SInt8 keeps 0xFF, which is -1, and 0xF1A7 is above 32767 and comes back negative.
    const Case cases[] = {
        {0x1540, kCFNumberSInt16Type, 0x1540, true},
        {-32768, kCFNumberSInt16Type, -32768, true},
        {0xF1A7, kCFNumberSInt16Type, static_cast<SInt16>(0xF1A7), false},
        {0x12345, kCFNumberSInt16Type, 0x2345, false},
        {0x1FF, kCFNumberSInt8Type, -1, false},
        {0x100000000LL, kCFNumberSInt32Type, 0, false},
        {-1, kCFNumberSInt32Type, -1, true},
        {0x7FFFFFFFFFFFLL, kCFNumberSInt64Type, 0x7FFFFFFFFFFFLL, true},
    };
    for (const auto& c : cases) {
        CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &c.stored);
        SInt64 out = 0;
        Boolean fits = false;
        // Each narrow type gets a variable of its own size, because CFNumberGetValue writes as
        // many bytes as the requested type takes.
        switch (c.readAs) {
        case kCFNumberSInt8Type: { SInt8 v = 0; fits = CFNumberGetValue(n, c.readAs, &v); out = v; break; }
        case kCFNumberSInt16Type: { SInt16 v = 0; fits = CFNumberGetValue(n, c.readAs, &v); out = v; break; }
        case kCFNumberSInt32Type: { SInt32 v = 0; fits = CFNumberGetValue(n, c.readAs, &v); out = v; break; }
        default: fits = CFNumberGetValue(n, c.readAs, &out); break;
        }
        EXPECT_EQ(out, c.expected) << std::hex << c.stored;
        EXPECT_EQ(static_cast<bool>(fits), c.fits) << std::hex << c.stored;
        CFRelease(n);
    }
}

TEST_F(CFTest, StringsHandOutOnlyTheStorageTheyOffer)
{
    // createString sets, for each string, whether it offers its UTF-8 bytes and its UTF-16 units
    // directly. The pointer getters return null for whatever is refused, while the contents still
    // compare equal.
    CFStringRef both = createString(u"abc", Storage::Offer, Storage::Offer);
    EXPECT_STREQ(CFStringGetCStringPtr(both, kCFStringEncodingUTF8), "abc");
    ASSERT_NE(CFStringGetCharactersPtr(both), nullptr);
    EXPECT_EQ(CFStringGetCharactersPtr(both)[2], u'c');
    CFStringRef neither = createString(u"abc", Storage::Refuse, Storage::Refuse);
    EXPECT_EQ(CFStringGetCStringPtr(neither, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFStringGetCharactersPtr(neither), nullptr);
    EXPECT_TRUE(CFEqual(both, neither));
    // Text without a UTF-8 form cannot offer UTF-8 bytes, whatever was asked.
    CFStringRef lone = createString(std::u16string{0xDC00}, Storage::Offer, Storage::Refuse);
    EXPECT_EQ(CFStringGetCStringPtr(lone, kCFStringEncodingUTF8), nullptr);
    for (CFStringRef s : {both, neither, lone})
        CFRelease(s);

    // By default ASCII text offers bytes and other text its units.
    CFStringRef ascii = CFStringCreateWithCString(kCFAllocatorDefault, "R7G2", kCFStringEncodingUTF8);
    CFStringRef accented = CFStringCreateWithCString(kCFAllocatorDefault, "caf\xC3\xA9", kCFStringEncodingUTF8);
    EXPECT_NE(CFStringGetCStringPtr(ascii, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFStringGetCStringPtr(accented, kCFStringEncodingUTF8), nullptr);
    EXPECT_NE(CFStringGetCharactersPtr(accented), nullptr);
    // é takes two UTF-8 bytes but one UTF-16 unit, so the length is 4.
    EXPECT_EQ(CFStringGetLength(accented), 4);
    // A lone 0xC3 lead byte is incomplete UTF-8, so creation fails and returns null.
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, "\xC3", kCFStringEncodingUTF8), nullptr);
    CFRelease(ascii);
    CFRelease(accented);
}

TEST_F(CFTest, GetCStringFailsWithoutRoomOrWithoutAUtf8Form)
{
    CFStringRef s = createString(std::u16string{u'c', u'a', u'f', 0x00E9}, Storage::Refuse, Storage::Refuse);
    char buffer[8];
    EXPECT_FALSE(CFStringGetCString(s, buffer, 5, kCFStringEncodingUTF8));   // needs 5 bytes and the zero
    // Six bytes hold c, a, f, the two bytes of é and the terminating zero.
    EXPECT_TRUE(CFStringGetCString(s, buffer, 6, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "caf\xC3\xA9");
    // é has no ASCII form, so the conversion fails even when there is room.
    EXPECT_FALSE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingASCII));
    CFRelease(s);

    // 0xD83D is a high surrogate without its low half, so the string has no UTF-8 form.
    CFStringRef bad = createString(std::u16string{u'a', 0xD83D}, Storage::Refuse, Storage::Refuse);
    EXPECT_FALSE(CFStringGetCString(bad, buffer, sizeof buffer, kCFStringEncodingUTF8));
    CFRelease(bad);
}

TEST_F(CFTest, DictionariesRetainWhatTheyHoldAndCompareKeysByValue)
{
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    const SInt32 one = 1, two = 2;
    CFNumberRef a = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &one);
    CFNumberRef b = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &two);
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, "idVendor", kCFStringEncodingUTF8);
    CFDictionarySetValue(dict, key, a);
    // The dictionary retains the value, so the count is our reference plus the dictionary's.
    EXPECT_EQ(CFGetRetainCount(a), 2);
    CFDictionarySetValue(dict, CFSTR("idVendor"), b);   // an equal key replaces
    // The replacement released a: the two keys are distinct objects but match by equality, so the
    // count stays at 1.
    EXPECT_EQ(CFGetRetainCount(a), 1);
    EXPECT_EQ(CFDictionaryGetCount(dict), 1);
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("idVendor")), b);
    CFRelease(a);
    CFRelease(b);
    CFRelease(key);
    CFRelease(dict);
}

TEST_F(CFTest, ConstantUUIDsAreInternedAndCountedApart)
{
    // The interface ID is a constant object. It is the same pointer on every use and CFRelease
    // does not free it, so it can still be used below.
    CFUUIDRef id = kIOUSBDeviceInterfaceID942;
    EXPECT_EQ(kIOUSBDeviceInterfaceID942, id);
    CFRelease(id);   // has no effect on a constant
    const CFUUIDBytes bytes = CFUUIDGetUUIDBytes(id);
    EXPECT_EQ(bytes.byte0, 0x5C);
    EXPECT_EQ(bytes.byte15, 0x61);
    CFUUIDRef copy = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, bytes);
    EXPECT_TRUE(CFEqual(copy, id));
    EXPECT_FALSE(CFEqual(copy, kIOUSBDeviceUserClientTypeID));
    // Only the created copy counts as a CFUUID; constants are counted under a kind of their own.
    EXPECT_EQ(liveObjects(ObjectKind::CFUUID), m_before[ObjectKind::CFUUID] + 1);
    CFRelease(copy);
    EXPECT_GE(liveObjects(ObjectKind::ConstantUUID), 2u);
}

TEST_F(CFTest, FaultsHitTheChosenCallOnly)
{
    // Makes the CFNumberCreate call with index 2, the third, fail once by returning 0. The calls
    // before and after it succeed, and all four are counted.
    injectFault("CFNumberCreate", 0, 2, 1);
    const SInt32 v = 7;
    CFNumberRef n1 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    CFNumberRef n2 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    CFNumberRef n3 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    CFNumberRef n4 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    EXPECT_NE(n1, nullptr);
    EXPECT_NE(n2, nullptr);
    EXPECT_EQ(n3, nullptr);
    EXPECT_NE(n4, nullptr);
    EXPECT_EQ(callCount("CFNumberCreate"), 4u);
    for (CFNumberRef n : {n1, n2, n4})
        CFRelease(n);
}

TEST(CFDeathTest, AnOverReleaseNamesTheKind)
{
    // With the threadsafe style the test binary runs again for each death check, so the
    // over-releases happen only in that child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CFStringRef s = CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8);
            CFRelease(s);
            CFRelease(s);
        },
        "CFRelease on a CFString that was already freed");
    // A run loop is named as such, though it is not counted like the rest.
    EXPECT_DEATH(
        {
            CFRunLoopRef loop = CFRunLoopGetCurrent();
            CFRelease(loop);   // the thread's own reference: the loop is gone
            CFRelease(loop);
        },
        "CFRelease on a CFRunLoop that was already freed");
}

// Passes a variable argument list on to asl_vlog, which takes only a va_list.
int logThrough(int level, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int rc = asl_vlog(nullptr, nullptr, level, format, ap);
    va_end(ap);
    return rc;
}

TEST(SystemLog, MessagesAreFormattedAtTheMappedPriority)
{
    LogCapture capture;
    EXPECT_EQ(logThrough(ASL_LEVEL_CRIT, "%s: request 0x%02x failed with 0x%x (%s)\n", "DFUDevice", 0x21, 0xE000404F,
                         "Pipe has stalled"),
              0);
    EXPECT_EQ(logThrough(ASL_LEVEL_ERR, "%d", 42), 0);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    // ASL levels map to the syslog priorities of the same name: ASL_LEVEL_CRIT to LOG_CRIT and
    // ASL_LEVEL_ERR to LOG_ERR. The message is stored after printf formatting, and no newline is
    // added.
    EXPECT_EQ(records[0].syslogPriority, LOG_CRIT);
    EXPECT_EQ(records[0].message, "DFUDevice: request 0x21 failed with 0xe000404f (Pipe has stalled)\n");
    EXPECT_EQ(records[1].syslogPriority, LOG_ERR);
    EXPECT_EQ(records[1].message, "42");
    // 9 lies outside the ASL levels 0 to 7, so the call is refused with -1.
    EXPECT_EQ(logThrough(9, "x"), -1);
}

} // namespace
