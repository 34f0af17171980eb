// Volume notifications: naming and disposal of run-time classes, the observer
// class built at start-up, and the dispatcher with listeners that change the
// list while it runs.
#include "support/gp/DeviceNotification.h"
#include "support/gp/OBJCClassFactory.h"
#include "support/gp/OBJCMessage.h"
#include "support/gp/QXDeviceNotificationListener.h"

#include <objc/runtime.h>
#include <qxplatform/objc_testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using QX::GP::DeviceNotification;
using QX::GP::DeviceNotificationListener;
using QX::GP::OBJC::ClassFactory;
using QX::GP::OBJC::send;

namespace {

// Registers classes under the given names for the test and disposes of them.
struct TakenNames {
    // Each name is registered as a direct NSObject subclass with no extra bytes; the names given
    // must be free so that every allocation yields a class.
    explicit TakenNames(const std::vector<std::string>& names)
    {
        for (const auto& n : names) {
            Class c = objc_allocateClassPair(objc_getClass("NSObject"), n.c_str(), 0);
            objc_registerClassPair(c);
            classes.push_back(c);
        }
    }
    // Disposal here frees the names again when the object leaves its block, which the naming
    // test's final checks depend on.
    ~TakenNames()
    {
        for (Class c : classes)
            objc_disposeClassPair(c);
    }
    std::vector<Class> classes;
};

std::string generatedName(const char* name)
{
    Class cls = nil;
    ClassFactory factory(&cls);
    if (!factory.generateUniqueClass(name, "NSObject"))
        return "<none>";
    return class_getName(cls);
}

} // namespace

// The expected names show the scheme: the bare name when free, otherwise the base followed by the
// lowest counter from 1 upward, printed with at least four zero-padded digits, that no class
// already holds.
TEST(ClassFactory, PicksTheFirstFreeName)
{
    EXPECT_EQ(generatedName("QXNamingFree"), "QXNamingFree");
    {
        TakenNames taken({"QXNamingOnce"});
        // One taken name pushes the pick to counter 1.
        EXPECT_EQ(generatedName("QXNamingOnce"), "QXNamingOnce0001");
    }
    {
        TakenNames taken({"QXNamingTwice", "QXNamingTwice0001"});
        // With the bare name and 0001 taken, the next free counter is 2.
        EXPECT_EQ(generatedName("QXNamingTwice"), "QXNamingTwice0002");
    }
    {
        std::vector<std::string> names{"QXNamingTwelve"};
        // Takes the bare name plus 0001 through 0011, so the lowest free counter is 12.
        for (int i = 1; i <= 11; ++i) {
            char suffix[8];
            // Eight bytes hold four digits and the terminator; the five digits used further down
            // still fit.
            std::snprintf(suffix, sizeof suffix, "%04d", i);
            names.push_back(std::string("QXNamingTwelve") + suffix);
        }
        TakenNames taken(names);
        EXPECT_EQ(generatedName("QXNamingTwelve"), "QXNamingTwelve0012");
    }
    {
        // The counter is padded to four digits but never cut.
        std::vector<std::string> names{"QXNamingMany"};
        // Takes the bare name plus 1 through 12344, so the counter must pass 9999 and keep all
        // five digits, giving 12345.
        for (int i = 1; i <= 12344; ++i) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "%04d", i);
            names.push_back(std::string("QXNamingMany") + suffix);
        }
        TakenNames taken(names);
        EXPECT_EQ(generatedName("QXNamingMany"), "QXNamingMany12345");
    }
    // The generated classes went with their factories: the names are free again.
    EXPECT_EQ(generatedName("QXNamingFree"), "QXNamingFree");
    // These names were taken only inside the blocks above, so the TakenNames disposals freed them.
    EXPECT_EQ(generatedName("QXNamingOnce"), "QXNamingOnce");
}

TEST(ClassFactory, FailsWithoutTheSuperclassAndDisposesOnlyOnce)
{
    // Counts of live runtime classes and objects, so the test can check that nothing outlives the
    // factories.
    const std::size_t classesBefore = qxplatform::testing::liveObjcClasses();
    const std::size_t objectsBefore = qxplatform::testing::liveObjcObjects();
    Class cls = nil;
    {
        ClassFactory factory(&cls);
        // A superclass that cannot be found makes generation fail and leaves the target nil.
        EXPECT_FALSE(factory.generateUniqueClass("QXNoSuper", "QXNoSuchSuperclass"));
        EXPECT_EQ(cls, nil);
    }
    {
        ClassFactory factory(&cls);
        ASSERT_TRUE(factory.generateUniqueClass("QXDisposedClass", "NSObject"));
        EXPECT_NE(cls, nil);
        EXPECT_EQ(qxplatform::testing::liveObjcClasses(), classesBefore + 1);
    }
    // Destroying a successful factory disposes of its class and resets the pointer it was given to
    // nil.
    EXPECT_EQ(cls, nil);
    {
        // A factory over a nil pointer must dispose of nothing, so the class count drops back only
        // once.
        ClassFactory again(&cls);  // nothing left to dispose of
    }
    EXPECT_EQ(qxplatform::testing::liveObjcClasses(), classesBefore);
    // The strings of the naming went with their pool.
    EXPECT_EQ(qxplatform::testing::liveObjcObjects(), objectsBefore);
}

TEST(ObserverClass, IsRegisteredAtStartUpWithItsFourMethods)
{
    using QX::GP::QXDeviceNotificationListener::theClass;
    // The class must already exist before any test code runs.
    ASSERT_NE(theClass, nil);
    EXPECT_STREQ(class_getName(theClass), "ComQuorvexCocoaDeviceNotificationListener");
    EXPECT_EQ(objc_getClass("ComQuorvexCocoaDeviceNotificationListener"), theClass);
    EXPECT_EQ(class_getSuperclass(theClass), objc_getClass("NSObject"));
    // Each selector must have its own implementation, different from the one NSObject resolves to,
    // so none is merely inherited.
    for (const char* s : {"init", "dealloc", "onDeviceDidMount:", "onDeviceDidUnmount:"})
    {
        IMP own = class_getMethodImplementation(theClass, sel_registerName(s));
        EXPECT_NE(own, nullptr) << s;
        EXPECT_NE(own, class_getMethodImplementation(objc_getClass("NSObject"), sel_registerName(s))) << s;
    }
}

namespace {

// One recorded listener call; defaulted equality lets whole logs be compared with expected
// vectors.
struct Event {
    int listener;
    DeviceNotificationListener::eState state;
    std::string path;
    bool operator==(const Event&) const = default;
};

// A listener that records its calls and may run an action during them.
class Recorder : public DeviceNotificationListener {
public:
    // The log is held by reference, so it must outlive the recorder.
    Recorder(int id, std::vector<Event>& log) : m_id(id), m_log(log) {}
    void onVolumeEvent(eState state, const std::string& path) override
    {
        // The call is logged before the action runs, so a listener that throws or edits the list
        // still appears once.
        m_log.push_back(Event{m_id, state, path});
        if (action)
            action();
    }
    // Optional hook run inside each call; tests use it to add or remove listeners, or to throw,
    // during a dispatch.
    std::function<void()> action;

private:
    int m_id;
    std::vector<Event>& m_log;
};

// Edits DeviceNotification's static listener list directly, always under its recursive mutex,
// which a thread already holding it can take again, as when a listener's action calls add or
// remove during a dispatch.
class Dispatcher : public ::testing::Test {
protected:
    void TearDown() override
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceNotification::listenerMutex());
        // The list is static, so it must be cleared or it would keep pointers to the recorders of
        // a finished test.
        DeviceNotification::m_collListeners.clear();
    }
    static void add(DeviceNotificationListener* l)
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceNotification::listenerMutex());
        DeviceNotification::m_collListeners.push_back(l);
    }
    static void remove(DeviceNotificationListener* l)
    {
        std::lock_guard<std::recursive_mutex> lock(DeviceNotification::listenerMutex());
        auto& list = DeviceNotification::m_collListeners;
        // Precondition: the listener is in the list; only its first occurrence is removed.
        list.erase(std::find(list.begin(), list.end(), l));
    }
    // Whether another thread can take the lock now, i.e. nothing holds it.
    static bool lockIsFree()
    {
        bool free = false;
        // The probe runs on a fresh thread because the mutex is recursive: try_lock from the
        // test's own thread would succeed even while that thread held it.
        std::thread([&free] {
            free = DeviceNotification::listenerMutex().try_lock();
            if (free)
                DeviceNotification::listenerMutex().unlock();
        }).join();
        return free;
    }
    std::vector<Event> log;
};

using S = DeviceNotificationListener;

} // namespace

TEST_F(Dispatcher, WithoutListenersCallsNothingAndReleasesTheLock)
{
    DeviceNotification::onVolumeChanged(S::eMounted, "/Volumes/A");
    EXPECT_TRUE(log.empty());
    // A dispatch that found no listeners must not leave the lock held.
    EXPECT_TRUE(lockIsFree());
}

TEST_F(Dispatcher, CallsListenersInOrderWithStateAndPath)
{
    Recorder first(1, log), second(2, log);
    add(&first);
    add(&second);
    DeviceNotification::onVolumeChanged(S::eMounted, "/Volumes/A");
    DeviceNotification::onVolumeChanged(S::eUnmounted, "/Volumes/A");
    // Listeners run in insertion order, and one dispatch reaches every listener before the next
    // dispatch begins.
    const std::vector<Event> expected{{1, S::eMounted, "/Volumes/A"},
                                      {2, S::eMounted, "/Volumes/A"},
                                      {1, S::eUnmounted, "/Volumes/A"},
                                      {2, S::eUnmounted, "/Volumes/A"}};
    EXPECT_EQ(log, expected);
    // The states' numeric values are fixed at 0 and 1.
    EXPECT_EQ(S::eMounted, 0);
    EXPECT_EQ(S::eUnmounted, 1);
}

TEST_F(Dispatcher, AListenerAddedDuringADispatchIsCalledInIt)
{
    Recorder first(1, log), late(2, log);
    // Enough growth to move the list to new storage meanwhile.
    std::vector<Recorder> filler;
    // The reserve keeps the recorders themselves from moving, since their addresses go into the
    // list; it is the listener list, grown by 21 entries within one call, that may reallocate.
    filler.reserve(20);
    for (int i = 0; i < 20; ++i)
        filler.emplace_back(100 + i, log);
    // The first call adds the 20 fillers and the late recorder, then clears its own action so it
    // runs only once.
    first.action = [&] {
        for (auto& f : filler)
            add(&f);
        add(&late);
        first.action = nullptr;
    };
    add(&first);
    DeviceNotification::onVolumeChanged(S::eMounted, "/p");
    // 22 entries: first, the 20 fillers and the late one, so the dispatch also reaches entries
    // appended behind its position after the list grew.
    ASSERT_EQ(log.size(), 22u);
    EXPECT_EQ(log.front().listener, 1);
    EXPECT_EQ(log.back().listener, 2);
}

TEST_F(Dispatcher, AListenerThatRemovesItselfSkipsItsSuccessor)
{
    Recorder a(1, log), b(2, log), c(3, log);
    // Removing the current entry while the dispatch runs is expected to make it skip the next one,
    // b.
    a.action = [&] { remove(&a); };
    add(&a);
    add(&b);
    add(&c);
    DeviceNotification::onVolumeChanged(S::eUnmounted, "/p");
    const std::vector<Event> expected{{1, S::eUnmounted, "/p"}, {3, S::eUnmounted, "/p"}};
    EXPECT_EQ(log, expected);
    // The next dispatch reaches both that remain.
    log.clear();
    DeviceNotification::onVolumeChanged(S::eUnmounted, "/p");
    // With a gone, both b and c are called.
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(Dispatcher, AnExceptionEndsTheDispatchAndFreesTheLock)
{
    Recorder a(1, log), b(2, log);
    a.action = [] { throw std::runtime_error("listener failed"); };
    add(&a);
    add(&b);
    // The exception leaves onVolumeChanged, b is never reached, and the lock is released on the
    // way out.
    EXPECT_THROW(DeviceNotification::onVolumeChanged(S::eMounted, "/p"), std::runtime_error);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(lockIsFree());
}

TEST_F(Dispatcher, AnObserverObjectForwardsTheWorkspaceNotifications)
{
    using QX::GP::QXDeviceNotificationListener::theClass;
    // Live-object count taken first, so the final check shows the observer and everything it
    // created were released.
    const std::size_t before = qxplatform::testing::liveObjcObjects();
    Recorder listener(1, log);
    add(&listener);

    // Allocates and initializes an observer instance through message sends; from then on the test
    // expects posted mount and unmount notifications to reach the listeners.
    id observer = send(send(reinterpret_cast<id>(theClass), "alloc"), "init");
    ASSERT_NE(observer, nil);
    qxplatform::testing::postVolumeMounted("/Volumes/Caf\xc3\xa9 Disk");
    qxplatform::testing::postVolumeUnmounted("/Volumes/Caf\xc3\xa9 Disk");
    // A notification without a path still yields an event, with an empty path, and so does one
    // with no userInfo at all.
    qxplatform::testing::postVolumeMounted(nullptr);         // no "NSDevicePath"
    qxplatform::testing::postVolumeUnmounted(nullptr, false);  // no userInfo at all
    const std::vector<Event> expected{{1, S::eMounted, "/Volumes/Caf\xc3\xa9 Disk"},
                                      {1, S::eUnmounted, "/Volumes/Caf\xc3\xa9 Disk"},
                                      {1, S::eMounted, ""},
                                      {1, S::eUnmounted, ""}};
    EXPECT_EQ(log, expected);

    // Releasing the object ends the observation.
    send<void>(observer, "release");
    qxplatform::testing::postVolumeMounted("/Volumes/Later");
    // After release no further event arrives, and the object count returns to its earlier value.
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(qxplatform::testing::liveObjcObjects(), before);
}
