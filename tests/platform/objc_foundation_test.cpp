// The Foundation and AppKit classes of the stand-in: strings and their
// formats, the dictionary, the notification centre, the workspace's volume
// notifications and the bridge to CoreFoundation strings.
#include <AppKit/AppKit.h>
#include <CoreFoundation/CoreFoundation.h>
#include <qxplatform/objc_testing.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Casts objc_msgSend to the exact function type R(id, SEL, A...) before calling it, so each
// argument and the result travel as the implementation expects; R defaults to id for sends that
// answer an object, and the selector is registered or looked up by name on every call.
template <typename R = id, typename... A>
R send(id receiver, const char* selector, A... args)
{
    return reinterpret_cast<R (*)(id, SEL, A...)>(objc_msgSend)(receiver, sel_registerName(selector), args...);
}

// Turns the class into an id so class methods such as alloc or stringWithCString:encoding: can be
// sent to it.
id cls(const char* name)
{
    return reinterpret_cast<id>(objc_getClass(name));
}

// Builds a string from UTF-8 bytes; the result is nil when the bytes are not valid UTF-8, as the
// first test shows.
id str(const char* text)
{
    return send(cls("NSString"), "stringWithCString:encoding:", text, NSStringEncoding(NSUTF8StringEncoding));
}

// A nil string answers UTF8String with a null pointer, since a message to nil gives zero, and that
// is mapped to "<nil>" so no comparison ever reads through a null char pointer.
std::string text(id s)
{
    const char* t = send<const char*>(s, "UTF8String");
    return t ? t : "<nil>";
}


// Every test runs inside a pool and must leave no object behind.
class Foundation : public ::testing::Test {
protected:
    // The live count is taken before the pool is pushed, so every object the test makes,
    // autoreleased or owned, must be gone once the pool is popped.
    void SetUp() override
    {
        m_before = qxplatform::testing::liveObjcObjects();
        m_pool = objc_autoreleasePoolPush();
    }
    void TearDown() override
    {
        // The pop must come before the count, or objects still waiting in the pool would be
        // counted as left behind.
        objc_autoreleasePoolPop(m_pool);
        EXPECT_EQ(qxplatform::testing::liveObjcObjects(), m_before);
    }

private:
    std::size_t m_before = 0;
    void* m_pool = nullptr;
};

} // namespace

TEST_F(Foundation, StringsFromCStringsCheckTheEncoding)
{
    EXPECT_EQ(text(str("volume")), "volume");
    EXPECT_EQ(text(str("")), "");
    EXPECT_EQ(text(str("caf\xc3\xa9")), "caf\xc3\xa9");
    // Five bytes give a length of 4 because the trailing two-byte sequence counts as one
    // character.
    EXPECT_EQ(send<NSUInteger>(str("caf\xc3\xa9"), "length"), 4u);
    EXPECT_EQ(str("\xc3"), nullptr);  // cut-off UTF-8
    // The same bytes are refused under ASCII, which admits no byte above 0x7F.
    EXPECT_EQ(send(cls("NSString"), "stringWithCString:encoding:", "caf\xc3\xa9", NSStringEncoding(NSASCIIStringEncoding)),
              nullptr);

    // alloc followed by init hands back an object the test owns and must release itself, while the
    // class-method results above are left for the fixture's pool to drain.
    id owned = send(send(cls("NSMutableString"), "alloc"), "initWithCString:encoding:", "Name",
                    NSStringEncoding(NSASCIIStringEncoding));
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(text(owned), "Name");
    // setString: replaces the whole text in place, so the object keeps its identity while its
    // content changes.
    send<void>(owned, "setString:", str("Other"));
    EXPECT_EQ(text(owned), "Other");
    // Without this release the fixture's closing count would find the string still alive.
    send<void>(owned, "release");

    // A refused init releases the object it was given.
    EXPECT_EQ(send(send(cls("NSMutableString"), "alloc"), "initWithCString:encoding:", "\xff",
                   NSStringEncoding(NSASCIIStringEncoding)),
              nullptr);
}

TEST_F(Foundation, FormatsPadCountersAndInsertObjects)
{
    // stringWithFormat: takes a variable argument list, so objc_msgSend is cast to a variadic
    // function type and the counter, the double and the C string below pass by the variadic
    // calling convention.
    auto withFormat = reinterpret_cast<id (*)(id, SEL, id, ...)>(objc_msgSend);
    SEL s = sel_registerName("stringWithFormat:");
    // %@ inserts an object's text and %04ld pads the long with zeros to at least four digits;
    // 12345 needs five and is printed whole, not cut.
    id fmt = str("%@%04ld");
    id base = str("Listener");
    struct Case {
        long counter;
        const char* expected;
    } cases[] = {{1, "Listener0001"}, {12, "Listener0012"}, {9999, "Listener9999"}, {12345, "Listener12345"}};
    for (const auto& c : cases)
        EXPECT_EQ(text(withFormat(cls("NSString"), s, fmt, base, c.counter)), c.expected);

    // %% gives one percent sign, %5.1f prints 2.25 with one decimal right-aligned in five columns
    // as "  2.2", %@ given nil prints "(null)" and %x prints 255 as ff.
    EXPECT_EQ(text(withFormat(cls("NSString"), s, str("%d%%|%5.1f|%s|%@|%x"), -3, 2.25, "c", nullptr, 255u)),
              "-3%|  2.2|c|(null)|ff");
}

TEST_F(Foundation, DictionaryFindsKeysByText)
{
    // The stored key and each lookup key are separate string objects, so the hits below show that
    // keys are matched by their text, not by identity.
    id d = send(cls("NSDictionary"), "dictionaryWithObject:forKey:", str("/Volumes/Disk"), str("NSDevicePath"));
    EXPECT_EQ(send<NSUInteger>(d, "count"), 1u);
    EXPECT_EQ(text(send(d, "objectForKey:", str("NSDevicePath"))), "/Volumes/Disk");
    // A key that merely starts with the stored key is no match.
    EXPECT_EQ(send(d, "objectForKey:", str("NSDevicePathX")), nullptr);
    // A message to a nil dictionary runs nothing and answers nil.
    EXPECT_EQ(send(nullptr, "objectForKey:", str("NSDevicePath")), nullptr);
}

namespace {
// One delivered notification, copied into plain values so the test can check it after the
// notification and its strings are gone.
struct Received {
    std::string name;
    id object;
    std::string path;
    bool hasUserInfo;
};
// Global because the observer's method is a plain function with no room for captured state; each
// test clears it before posting.
std::vector<Received> g_received;

void record(id, SEL, id notification)
{
    id info = send(notification, "userInfo");
    id path = send(info, "objectForKey:", str("NSDevicePath"));
    g_received.push_back(Received{text(send(notification, "name")), send(notification, "object"),
                                  path ? text(path) : "<none>", info != nullptr});
}

// Lets a C++ exception leave an observer, so the test can see what posting leaves behind when
// delivery fails.
void throwFromObserver(id, SEL, id)
{
    throw std::runtime_error("observer failed");
}

// An observer class made for the test and disposed of after it; its volume:
// records the notification unless given another implementation.
struct ObserverClass {
    // Builds an NSObject subclass with the single method volume:, whose encoding v@:@ stands for a
    // void result, the receiver, the selector and one object argument, and registers it before any
    // instance is made.
    explicit ObserverClass(const char* name = "QXTestVolumeObserver", IMP volume = reinterpret_cast<IMP>(record))
    {
        cls = objc_allocateClassPair(objc_getClass("NSObject"), name, 0);
        class_addMethod(cls, sel_registerName("volume:"), volume, "v@:@");
        objc_registerClassPair(cls);
    }
    // Disposing of the class pair frees its name again for a later class.
    ~ObserverClass() { objc_disposeClassPair(cls); }
    Class cls;
};
} // namespace

TEST_F(Foundation, WorkspacePostsVolumeNotificationsToItsObservers)
{
    ObserverClass observerClass;
    id observer = send(send(reinterpret_cast<id>(observerClass.cls), "alloc"), "init");
    id workspace = send(cls("NSWorkspace"), "sharedWorkspace");
    ASSERT_NE(workspace, nullptr);
    // sharedWorkspace answers the same instance on every call.
    EXPECT_EQ(send(cls("NSWorkspace"), "sharedWorkspace"), workspace);
    id center = send(workspace, "notificationCenter");
    ASSERT_NE(center, nullptr);

    SEL volume = sel_registerName("volume:");
    // Both registrations pass the workspace as object, so only notifications whose object is the
    // workspace reach the observer.
    send<void>(center, "addObserver:selector:name:object:", observer, volume, NSWorkspaceDidMountNotification, workspace);
    send<void>(center, "addObserver:selector:name:object:", observer, volume, NSWorkspaceDidUnmountNotification,
               workspace);

    // Cleared because g_received is global and would still hold records from an earlier run.
    g_received.clear();
    qxplatform::testing::postVolumeMounted("/Volumes/Stick");
    qxplatform::testing::postVolumeUnmounted("/Volumes/Stick");
    // A null path still gives a userInfo, only without NSDevicePath; passing false as well leaves
    // userInfo nil, which the last two records show.
    qxplatform::testing::postVolumeMounted(nullptr);
    qxplatform::testing::postVolumeMounted(nullptr, false);
    ASSERT_EQ(g_received.size(), 4u);
    EXPECT_EQ(g_received[0].name, "NSWorkspaceDidMountNotification");
    EXPECT_EQ(g_received[0].object, workspace);
    EXPECT_EQ(g_received[0].path, "/Volumes/Stick");
    EXPECT_EQ(g_received[1].name, "NSWorkspaceDidUnmountNotification");
    EXPECT_EQ(g_received[1].path, "/Volumes/Stick");
    EXPECT_EQ(g_received[2].path, "<none>");
    EXPECT_TRUE(g_received[2].hasUserInfo);
    EXPECT_FALSE(g_received[3].hasUserInfo);

    // One removal ends every registration of the observer.
    send<void>(center, "removeObserver:", observer);
    qxplatform::testing::postVolumeMounted("/Volumes/Stick");
    // Still four records: the post after removal reached no observer.
    EXPECT_EQ(g_received.size(), 4u);
    // Released only after removal; the fixture's closing count then finds it gone.
    send<void>(observer, "release");
}

TEST_F(Foundation, ObserverThatThrowsLeavesNoObjectAndNoPoolBehind)
{
    // A separate class name, and an implementation that throws in place of record.
    ObserverClass throwing("QXTestThrowingObserver", reinterpret_cast<IMP>(throwFromObserver));
    id observer = send(send(reinterpret_cast<id>(throwing.cls), "alloc"), "init");
    id center = send(send(cls("NSWorkspace"), "sharedWorkspace"), "notificationCenter");
    // A nil object registers the observer for mount notifications from any sender.
    send<void>(center, "addObserver:selector:name:object:", observer, sel_registerName("volume:"),
               NSWorkspaceDidMountNotification, nullptr);

    // The post makes a notification, a userInfo and two strings, and pushes
    // a pool of its own; the exception must take none of them along.
    const std::size_t live = qxplatform::testing::liveObjcObjects();
    // Counted after registration, so only what the post itself creates and leaves behind is
    // measured.
    const std::size_t waiting = qxplatform::testing::autoreleasedObjcObjects();
    // The observer's exception passes out of postVolumeMounted to the caller.
    EXPECT_THROW(qxplatform::testing::postVolumeMounted("/Volumes/Stick"), std::runtime_error);
    EXPECT_EQ(qxplatform::testing::liveObjcObjects(), live);
    EXPECT_EQ(qxplatform::testing::autoreleasedObjcObjects(), waiting);

    send<void>(center, "removeObserver:", observer);
    send<void>(observer, "release");
}

TEST_F(Foundation, StringsBridgeToCoreFoundationStrings)
{
    // A nil string bridges to NULL.
    EXPECT_EQ(CFBridgingRetain(nullptr), nullptr);
    // CFBridgingRetain gives the caller a reference that must be balanced by a CFRelease.
    auto cf = static_cast<CFStringRef>(CFBridgingRetain(str("/Volumes/caf\xc3\xa9")));
    ASSERT_NE(cf, nullptr);
    // The bridged object reports the CFString type id, so CoreFoundation string calls accept it.
    EXPECT_EQ(CFGetTypeID(cf), CFStringGetTypeID());
    char buffer[64];
    // 64 bytes leave room for the path's UTF-8 bytes and the terminating zero.
    ASSERT_TRUE(CFStringGetCString(cf, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "/Volumes/caf\xc3\xa9");
    // The test expects a retain count of exactly 1 here, and the CFRelease below must balance it
    // for the fixture's closing count to match.
    EXPECT_EQ(CFGetRetainCount(cf), 1);
    CFRelease(cf);
}
