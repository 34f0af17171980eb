// The class-runtime stand-in: classes by name, classes made at run time,
// message sends of every argument shape, sends to the superclass, object life
// and autorelease pools.
#include <objc/message.h>
#include <objc/runtime.h>
#include <qxplatform/objc_testing.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Same cast-then-call helper: objc_msgSend is called through a pointer of the exact type R(id,
// SEL, A...), so each argument lands where the implementation expects it.
template <typename R = id, typename... A>
R send(id receiver, const char* selector, A... args)
{
    return reinterpret_cast<R (*)(id, SEL, A...)>(objc_msgSend)(receiver, sel_registerName(selector), args...);
}

// Turns a Class into an id so class methods such as alloc can be sent to it.
id classObject(Class cls)
{
    return reinterpret_cast<id>(cls);
}

// A class made at run time, disposed of when the test ends.
struct ScratchClass {
    // Allocates the pair but does not register it; each test adds its methods and calls
    // objc_registerClassPair itself. cls is null when the allocation is refused, as for a taken
    // name.
    explicit ScratchClass(const char* name, const char* superclass = "NSObject")
        : cls(objc_allocateClassPair(objc_getClass(superclass), name, 0))
    {
    }
    // Disposes of the pair whether or not it was registered; a null cls from a refused allocation
    // is skipped.
    ~ScratchClass()
    {
        if (cls)
            objc_disposeClassPair(cls);
    }
    Class cls;
};

// Weights each argument by its position, so a lost or swapped argument changes the sum: passing 1
// to 8 in order gives 1 + 4 + 9 + 16 + 25 + 36 + 49 + 64 = 204.
long sumOfEight(id, SEL, long a, long b, long c, long d, long e, long f, long g, long h)
{
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}

// Each argument gets its own decimal place: 7, 0.5, 0.25f and 0.125 give 7000 + 50 + 2.5 + 0.125 =
// 7052.625.
double mixed(id, SEL, int i, double x, float y, double z)
{
    return i * 1000.0 + x * 100.0 + y * 10.0 + z;
}

std::string g_formatted;
// Formats its variable arguments into a 128-byte buffer, cutting longer output, and keeps the
// result in g_formatted because the method returns nothing.
void formatVariadic(id, SEL, const char* format, ...)
{
    char buffer[128];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    g_formatted = buffer;
}

int g_initCalls = 0;
// An init that counts its calls and returns self without sending init to any superclass.
id countingInit(id self, SEL)
{
    ++g_initCalls;
    return self;
}

// Sends init to the superclass of the receiver's class with self as receiver, then ignores that
// result and returns self; for a QXScratchDerived instance that superclass is QXScratchBase, so
// countingInit runs once.
id derivedInit(id self, SEL)
{
    objc_super super{self, class_getSuperclass(object_getClass(self))};
    reinterpret_cast<id (*)(objc_super*, SEL)>(objc_msgSendSuper)(&super, sel_registerName("init"));
    return self;
}

} // namespace

TEST(ObjcRuntime, FindsTheBuiltInClassesByName)
{
    for (const char* name : {"NSObject", "NSString", "NSMutableString", "NSDictionary", "NSNotification",
                             "NSNotificationCenter", "NSWorkspace"}) {
        Class cls = objc_getClass(name);
        ASSERT_NE(cls, nullptr) << name;
        // objc_lookUpClass must answer the same class object as objc_getClass for each built-in
        // name.
        EXPECT_EQ(objc_lookUpClass(name), cls);
        EXPECT_STREQ(class_getName(cls), name);
    }
    // NSObject is a root class and has no superclass.
    EXPECT_EQ(class_getSuperclass(objc_getClass("NSObject")), nullptr);
    EXPECT_EQ(class_getSuperclass(objc_getClass("NSMutableString")), objc_getClass("NSString"));
    EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
    // A null name is answered with nullptr.
    EXPECT_EQ(objc_getClass(nullptr), nullptr);
}

TEST(ObjcRuntime, ClassPairLifecycle)
{
    // liveObjcClasses counts a class from its allocation, so the pair counts before it is
    // registered.
    const std::size_t before = qxplatform::testing::liveObjcClasses();
    Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "QXScratchLifecycle", 0);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(qxplatform::testing::liveObjcClasses(), before + 1);

    // Allocated but not registered: not found, yet the name is taken.
    EXPECT_EQ(objc_lookUpClass("QXScratchLifecycle"), nullptr);
    // A second allocation with the same name is refused even while the first is unregistered.
    EXPECT_EQ(objc_allocateClassPair(objc_getClass("NSObject"), "QXScratchLifecycle", 0), nullptr);

    objc_registerClassPair(cls);
    EXPECT_EQ(objc_lookUpClass("QXScratchLifecycle"), cls);
    EXPECT_EQ(class_getSuperclass(cls), objc_getClass("NSObject"));
    // The name of a built-in class is refused as well.
    EXPECT_EQ(objc_allocateClassPair(objc_getClass("NSObject"), "NSString", 0), nullptr);
    // A null superclass is refused.
    EXPECT_EQ(objc_allocateClassPair(nullptr, "QXNoSuperclass", 0), nullptr);

    // Disposing of the pair removes it both from lookup and from the class count.
    objc_disposeClassPair(cls);
    EXPECT_EQ(objc_lookUpClass("QXScratchLifecycle"), nullptr);
    EXPECT_EQ(qxplatform::testing::liveObjcClasses(), before);

    // The name is free again.
    ScratchClass again("QXScratchLifecycle");
    EXPECT_NE(again.cls, nullptr);
}

TEST(ObjcRuntime, AddMethodRefusesADuplicateButMayOverrideTheSuperclass)
{
    ScratchClass scratch("QXScratchMethods");
    ASSERT_NE(scratch.cls, nullptr);
    // init is inherited from NSObject, yet adding it to the subclass succeeds and overrides it; a
    // second add of the same selector to the same class answers NO.
    EXPECT_EQ(class_addMethod(scratch.cls, sel_registerName("init"), reinterpret_cast<IMP>(countingInit), "@@:"), YES);
    EXPECT_EQ(class_addMethod(scratch.cls, sel_registerName("init"), reinterpret_cast<IMP>(countingInit), "@@:"), NO);
    objc_registerClassPair(scratch.cls);

    g_initCalls = 0;
    // alloc comes from NSObject and init from the added method, so the counter rises exactly once.
    id object = send(send(classObject(scratch.cls), "alloc"), "init");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object_getClass(object), scratch.cls);
    EXPECT_EQ(g_initCalls, 1);
    send<void>(object, "release");
}

TEST(ObjcRuntime, SendsPassEveryArgumentShapeUntouched)
{
    ScratchClass scratch("QXScratchArguments");
    ASSERT_NE(scratch.cls, nullptr);
    class_addMethod(scratch.cls, sel_registerName("sum:::::::"), reinterpret_cast<IMP>(sumOfEight), "q@:qqqqqqqq");
    class_addMethod(scratch.cls, sel_registerName("mixed::::"), reinterpret_cast<IMP>(mixed), "d@:idfd");
    class_addMethod(scratch.cls, sel_registerName("format:"), reinterpret_cast<IMP>(formatVariadic), "v@:*");
    objc_registerClassPair(scratch.cls);
    // Only alloc is sent: none of the added methods reads instance state.
    id object = send(classObject(scratch.cls), "alloc");

    // Eight integers: six in registers, two on the stack.
    EXPECT_EQ(send<long>(object, "sum:::::::", 1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L), 204L);
    // Floating-point arguments and result travel in vector registers.
    EXPECT_DOUBLE_EQ(send<double>(object, "mixed::::", 7, 0.5, 0.25f, 0.125), 7052.625);
    // A variable argument list, with doubles among the arguments.
    reinterpret_cast<void (*)(id, SEL, const char*, ...)>(objc_msgSend)(object, sel_registerName("format:"),
                                                                         "%d-%.2f-%s-%ld", 3, 2.5, "x", 99L);
    EXPECT_EQ(g_formatted, "3-2.50-x-99");
    send<void>(object, "release");
}

TEST(ObjcRuntime, AMessageToNilRunsNothingAndGivesZero)
{
    // With a nil receiver nothing runs and the result is zero whatever its type: nullptr, 0L or
    // 0.0.
    EXPECT_EQ(send(nullptr, "init"), nullptr);
    EXPECT_EQ(send<long>(nullptr, "length"), 0L);
    EXPECT_EQ(send<double>(nullptr, "doubleValue"), 0.0);
}

TEST(ObjcRuntime, SuperSendRunsTheSuperclassImplementationOnTheReceiver)
{
    ScratchClass base("QXScratchBase");
    class_addMethod(base.cls, sel_registerName("init"), reinterpret_cast<IMP>(countingInit), "@@:");
    objc_registerClassPair(base.cls);
    {
        // The inner block disposes of the derived class before the base class it inherits from.
        ScratchClass derived("QXScratchDerived", "QXScratchBase");
        class_addMethod(derived.cls, sel_registerName("init"), reinterpret_cast<IMP>(derivedInit), "@@:");
        objc_registerClassPair(derived.cls);

        // Reset because g_initCalls is global and keeps counts from earlier tests.
        g_initCalls = 0;
        id object = send(send(classObject(derived.cls), "alloc"), "init");
        // derivedInit ran on the receiver and countingInit ran once through the super send.
        EXPECT_EQ(g_initCalls, 1);
        EXPECT_EQ(object_getClass(object), derived.cls);
        send<void>(object, "release");
    }
}

TEST(ObjcRuntime, RetainReleaseAndAutoreleasePoolsCountObjects)
{
    // Everything below must end back at this count.
    const std::size_t before = qxplatform::testing::liveObjcObjects();
    id nsobject = classObject(objc_getClass("NSObject"));

    id kept = send(send(nsobject, "alloc"), "init");
    EXPECT_EQ(qxplatform::testing::liveObjcObjects(), before + 1);
    // The retain and its release cancel out; the object stays alive on its alloc reference.
    send(kept, "retain");
    send<void>(kept, "release");
    EXPECT_EQ(qxplatform::testing::liveObjcObjects(), before + 1);

    void* outer = objc_autoreleasePoolPush();
    // kept's alloc reference passes to the outer pool, so popping that pool is what frees it.
    send(kept, "autorelease");
    void* inner = objc_autoreleasePoolPush();
    send(send(send(nsobject, "alloc"), "init"), "autorelease");
    send(send(send(nsobject, "alloc"), "init"), "autorelease");
    // kept plus the two objects waiting in the inner pool.
    EXPECT_EQ(qxplatform::testing::liveObjcObjects(), before + 3);
    // Popping the inner pool frees only its own two objects; kept still waits in the outer pool.
    objc_autoreleasePoolPop(inner);
    EXPECT_EQ(qxplatform::testing::liveObjcObjects(), before + 1);
    objc_autoreleasePoolPop(outer);
    EXPECT_EQ(qxplatform::testing::liveObjcObjects(), before);
}

TEST(ObjcRuntimeDeathTest, OverReleaseAndUnknownSelectorsAbortWithAMessage)
{
    // The threadsafe style runs each death statement in a freshly started copy of the test program
    // instead of a plain fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    id nsobject = classObject(objc_getClass("NSObject"));
    // alloc and init give one reference and retain a second; the third release finds the object no
    // longer alive and must abort with a message containing "not alive".
    EXPECT_DEATH(
        {
            id object = send(send(nsobject, "alloc"), "init");
            send<void>(object, "retain");
            send<void>(object, "release");
            send<void>(object, "release");
            send<void>(object, "release");
        },
        "not alive");
    // A selector that no class answers must abort with "unrecognized selector".
    EXPECT_DEATH(send(send(nsobject, "alloc"), "noSuchMethod"), "unrecognized selector");
}
