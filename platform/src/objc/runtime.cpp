// The class runtime: the class table, selectors, method lookup, object life
// and autorelease pools.
#include "runtime_internal.h"

#include <objc/message.h>
#include <qxplatform/objc_testing.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>

namespace qxobjc {

// Prints the message with a fixed prefix to stderr and aborts; it never returns, so callers need
// no code after it.
void fatal(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("objc stand-in: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

namespace {

// One instance per process, reached through table(). The recursive mutex guards selectors,
// classes, owned and live; the counters are atomic and read without it.
struct Runtime {
    Runtime();
    ~Runtime();

    std::recursive_mutex mutex;
    // std::set nodes never move, so an interned name's address stays valid and equal names give
    // equal SELs.
    std::set<std::string> selectors;                 // a SEL is the address of a name here
    // objc_getClass filters on registered, so an allocated but unregistered pair is not found by
    // name yet still holds that name.
    std::map<std::string, Class> classes;            // every class by name, registered or not
    // Owns each objc_class; checkReceiver also uses it to accept a class as a message receiver.
    std::unordered_map<const objc_class*, std::unique_ptr<objc_class>> owned;  // classes and metaclasses
    // Deleted by the destructor, since release never frees them.
    std::vector<Object*> immortals;
    std::unordered_set<const Object*> live;          // to catch a message to a freed object
    // Immortal objects are left out of this count.
    std::atomic<long> liveObjects{0};
    // Counts only pairs from objc_allocateClassPair, not the built-in classes.
    std::atomic<long> liveClassPairs{0};
    Class rootClass = nullptr;
};

// The table alone. Its first use is the platform stand-in's own start-up
// (the notification names, built at priority 250), so it is torn down after
// everything of the system's that is built later.
Runtime& table()
{
    static Runtime r;
    return r;
}

// The table with the Foundation classes in it: what every entry point uses.
Runtime& runtime()
{
    // registerFoundationClasses runs once; it and the helpers it calls use table(), since calling
    // runtime() from inside this initialisation would re-enter it.
    static const bool ready = (registerFoundationClasses(), true);
    (void)ready;
    return table();
}

Class newPair(Runtime& rt, Class superclass, const char* name, std::size_t extraBytes)
{
    // Makes a class and its metaclass, records the class by name and gives ownership of both to
    // owned. Callers hold the mutex, except the constructor, which runs before anything else can
    // reach the table.
    auto cls = std::make_unique<objc_class>();
    auto meta = std::make_unique<objc_class>();
    cls->name = name;
    meta->name = name;
    meta->isMeta = true;
    cls->superclass = superclass;
    cls->extraBytes = extraBytes;
    // A root class's metaclass inherits from the root class, as on the
    // platform; every metaclass is an instance of the root metaclass.
    meta->superclass = superclass ? superclass->isa : cls.get();
    // Example: for Foo under NSObject, Foo's metaclass inherits from NSObject's metaclass and is
    // an instance of it; NSObject's own metaclass, made while rootClass is still null, is an
    // instance of itself.
    meta->isa = rt.rootClass ? rt.rootClass->isa : meta.get();
    cls->isa = meta.get();
    Class result = cls.get();
    // Counted so that objc_disposeClassPair can refuse a class that still has subclasses.
    if (superclass)
        ++superclass->subclasses;
    rt.classes[name] = result;
    rt.owned.emplace(cls.get(), std::move(cls));
    rt.owned.emplace(meta.get(), std::move(meta));
    return result;
}

void freeClass(Runtime& rt, Class cls)
{
    // Erasing the owning pointer destroys the class.
    rt.owned.erase(cls);
}

SEL internSelector(Runtime& rt, const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    // insert returns the existing node for a name already seen.
    auto it = rt.selectors.insert(name).first;
    return reinterpret_cast<SEL>(it->c_str());
}

void add(Class cls, SEL s, IMP i, const char* types)
{
    // Replaces any existing entry; class_addMethod checks for one first. A null type string is
    // stored as empty.
    cls->methods[s] = i;
    cls->types[s] = types ? types : "";
}

IMP find(Runtime& rt, Class cls, SEL selector)
{
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    // Walks up the superclass chain, so inherited methods are found. A class's chain is its
    // metaclasses up to NSObject's metaclass and then NSObject itself, so class messages also
    // reach NSObject's instance methods.
    for (Class c = cls; c; c = c->superclass) {
        auto it = c->methods.find(selector);
        if (it != c->methods.end())
            return it->second;
    }
    return nullptr;
}

// NSObject's own methods.
id nsobjectAlloc(id self, SEL)
{
    return allocate(reinterpret_cast<Class>(self));
}
id nsobjectInit(id self, SEL)
{
    return self;
}
void nsobjectDealloc(id self, SEL)
{
    // The payload goes first, so the objects it holds are released while this object still exists;
    // then the counts, the live set and the memory.
    Object* o = object(self);
    Class cls = o->isa;
    o->payload.reset();
    Runtime& rt = table();
    // Immortal objects already left the live count in makeImmortal.
    if (!o->immortal)
        --rt.liveObjects;
    --cls->instances;
    {
        std::lock_guard<std::recursive_mutex> lock(rt.mutex);
        rt.live.erase(o);
    }
    delete o;
}
id nsobjectRetain(id self, SEL)
{
    return retain(self);
}
void nsobjectRelease(id self, SEL)
{
    release(self);
}
id nsobjectAutorelease(id self, SEL)
{
    return autorelease(self);
}
Class nsobjectClass(id self, SEL)
{
    return self->isa;
}
BOOL nsobjectIsEqual(id self, SEL, id other)
{
    return self == other ? YES : NO;
}

Runtime::Runtime()
{
    // Built directly rather than through defineClass, which calls table() and would re-enter this
    // constructor.
    rootClass = newPair(*this, nullptr, "NSObject", 0);
    rootClass->registered = true;
    rootClass->builtIn = true;
    rootClass->isa->builtIn = true;
    auto method = [this](Class cls, const char* name, IMP i, const char* types) {
        add(cls, internSelector(*this, name), i, types);
    };
    // alloc goes on the metaclass, so it is a class method.
    method(rootClass->isa, "alloc", imp(nsobjectAlloc), "@@:");
    method(rootClass, "init", imp(nsobjectInit), "@@:");
    method(rootClass, "dealloc", imp(nsobjectDealloc), "v@:");
    method(rootClass, "retain", imp(nsobjectRetain), "@@:");
    method(rootClass, "release", imp(nsobjectRelease), "v@:");
    method(rootClass, "autorelease", imp(nsobjectAutorelease), "@@:");
    method(rootClass, "class", imp(nsobjectClass), "#@:");
    method(rootClass, "isEqual:", imp(nsobjectIsEqual), "c@:@");
}

Runtime::~Runtime()
{
    // The notification names and the shared workspace outlive every user.
    // Payloads first: they may release other immortal objects.
    for (Object* o : immortals)
        o->payload.reset();
    for (Object* o : immortals)
        delete o;
}

// Each thread's autoreleased objects, oldest first; a pool is a depth in this list.
thread_local std::vector<id> t_autoreleased;

} // namespace

// ---- Inside the stand-in ----------------------------------------------------

Class defineClass(const char* name, Class superclass, PayloadFactory payload)
{
    Runtime& rt = table();
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    // A null superclass means NSObject. Built-in classes are registered at once and marked builtIn
    // so that the class-pair functions refuse them.
    Class cls = newPair(rt, superclass ? superclass : rt.rootClass, name, 0);
    cls->payload = payload;
    cls->registered = true;
    cls->builtIn = true;
    cls->isa->builtIn = true;
    return cls;
}

void addMethod(Class cls, const char* selector, IMP i, const char* types)
{
    add(cls, internSelector(table(), selector), i, types);
}

void addClassMethod(Class cls, const char* selector, IMP i, const char* types)
{
    // Class methods live on the metaclass.
    add(cls->isa, internSelector(table(), selector), i, types);
}

SEL sel(const char* name)
{
    return internSelector(table(), name);
}

IMP lookup(Class cls, SEL selector)
{
    // Unlike class_getMethodImplementation, a missing method is fatal; the message shows + for a
    // metaclass and - otherwise, before the class and selector names.
    IMP i = find(table(), cls, selector);
    if (!i)
        fatal("%c[%s %s]: unrecognized selector", cls->isMeta ? '+' : '-', cls->name.c_str(),
              reinterpret_cast<const char*>(selector));
    return i;
}

id allocate(Class cls)
{
    Runtime& rt = runtime();
    // Starts with one reference, owned by the caller, and not immortal.
    auto* o = new Object{cls, {1}, false, nullptr, {}};
    // Only the nearest factory up the chain runs: a subclass without one shares its superclass's
    // payload type.
    for (Class c = cls; c; c = c->superclass) {
        if (c->payload) {
            o->payload = c->payload();
            break;
        }
    }
    std::size_t extra = 0;
    // Extra bytes are summed over the whole chain and zeroed.
    for (Class c = cls; c; c = c->superclass)
        extra += c->extraBytes;
    o->extra.assign(extra, 0);
    ++rt.liveObjects;
    ++cls->instances;
    // The counters are atomic; only the live set needs the lock.
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    rt.live.insert(o);
    return toId(o);
}

namespace {
void checkLive(const char* what, id o)
{
    Runtime& rt = table();
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    if (!rt.live.count(object(o)))
        fatal("%s of an object that is not alive (%p): over-released or never made by the runtime", what,
              static_cast<void*>(o));
}
} // namespace

id retain(id o)
{
    if (o) {
        checkLive("retain", o);
        ++object(o)->refs;
    }
    return o;
}

void release(id o)
{
    if (!o)
        return;
    checkLive("release", o);
    Object* obj = object(o);
    // Example: a new object has one reference; one release takes it to 0 and deallocates it, and a
    // second stops in checkLive because dealloc took the object out of the live set.
    const long left = --obj->refs;
    if (left < 0)
        fatal("over-release of an object of class %s (%p)", obj->isa->name.c_str(), static_cast<void*>(o));
    if (left == 0) {
        // An immortal object is put back to one reference and is not freed.
        if (obj->immortal) {
            obj->refs = 1;
            return;
        }
        // Through a message send, so that a subclass's dealloc runs first.
        send<void>(o, "dealloc");
    }
}

id autorelease(id o)
{
    // Takes over the caller's reference without retaining; the pop that passes this entry releases
    // it.
    if (o)
        t_autoreleased.push_back(o);
    return o;
}

id makeImmortal(id o)
{
    Runtime& rt = table();
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    Object* obj = object(o);
    // A repeat call does nothing.
    if (!obj->immortal) {
        obj->immortal = true;
        --rt.liveObjects;
        rt.immortals.push_back(obj);
    }
    return o;
}

} // namespace qxobjc

using namespace qxobjc;

// ---- Message lookup for the send trampolines ---------------------------------

namespace {
// What a message to nil runs: zero in every return register.
extern "C" void qx_objc_nil_result(void);
// Clears the integer and vector return registers, so a message to nil reads as zero, nil or 0.0.
asm(R"(
    .text
    .p2align 4
    .type qx_objc_nil_result, @function
qx_objc_nil_result:
    xorl %eax, %eax
    xorl %edx, %edx
    pxor %xmm0, %xmm0
    pxor %xmm1, %xmm1
    ret
    .size qx_objc_nil_result, .-qx_objc_nil_result
)");
} // namespace

namespace {
// A receiver must be a live object or a class: anything else was freed (an
// over-release) or never came from the runtime.
void checkReceiver(id receiver, SEL selector)
{
    Runtime& rt = table();
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    // A class is not in the live set, so owned is checked as well.
    if (!rt.live.count(object(receiver)) && !rt.owned.count(reinterpret_cast<const objc_class*>(receiver)))
        fatal("message %s sent to an object that is not alive (%p): over-released or never made by the runtime",
              sel_getName(selector), static_cast<void*>(receiver));
}
} // namespace

extern "C" IMP qx_objc_msg_lookup(id receiver, SEL selector) noexcept
{
    // Nil gets the zero-returning stub, which the trampoline jumps to like any implementation.
    if (!receiver)
        return qx_objc_nil_result;
    checkReceiver(receiver, selector);
    // The address returned is where objc_msgSend jumps, with the caller's arguments put back.
    return lookup(receiver->isa, selector);
}

extern "C" IMP qx_objc_msg_lookup_super(objc_super* super, SEL selector) noexcept
{
    // The search starts at super_class, not the receiver's class; objc_msgSendSuper then replaces
    // the objc_super pointer in the first argument with its receiver.
    if (!super || !super->receiver)
        return qx_objc_nil_result;
    if (!super->super_class)
        fatal("message to super with no superclass");
    checkReceiver(super->receiver, selector);
    return lookup(super->super_class, selector);
}

// ---- The runtime's entry points ---------------------------------------------

extern "C" {

Class objc_getClass(const char* name)
{
    if (!name)
        return nullptr;
    Runtime& rt = runtime();
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    auto it = rt.classes.find(name);
    // A pair still unregistered gives nil.
    return it != rt.classes.end() && it->second->registered ? it->second : nullptr;
}

Class objc_lookUpClass(const char* name)
{
    return objc_getClass(name);
}

Class objc_allocateClassPair(Class superclass, const char* name, std::size_t extraBytes)
{
    // A nil superclass is refused, so no new root class can be made; a name already in the table,
    // registered or not, also gives nil.
    if (!superclass || !name)
        return nullptr;
    Runtime& rt = runtime();
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    if (rt.classes.count(name))
        return nullptr;
    Class cls = newPair(rt, superclass, name, extraBytes);
    ++rt.liveClassPairs;
    return cls;
}

void objc_registerClassPair(Class cls)
{
    if (!cls)
        return;
    Runtime& rt = runtime();
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    // Built-in classes and metaclasses are refused; registering twice just sets the flag again.
    if (cls->isMeta || cls->builtIn)
        fatal("objc_registerClassPair: %s is not an allocated class pair", cls->name.c_str());
    cls->registered = true;
}

void objc_disposeClassPair(Class cls)
{
    if (!cls)
        return;
    Runtime& rt = runtime();
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    if (cls->isMeta || cls->builtIn)
        fatal("objc_disposeClassPair: %s is not an allocated class pair", cls->name.c_str());
    // Disposal requires no instances and no subclasses; afterwards the name can be allocated
    // again.
    if (cls->instances != 0)
        fatal("objc_disposeClassPair: %s still has %ld instances", cls->name.c_str(), cls->instances.load());
    if (cls->subclasses != 0)
        fatal("objc_disposeClassPair: %s still has subclasses", cls->name.c_str());
    if (cls->superclass)
        --cls->superclass->subclasses;
    rt.classes.erase(cls->name);
    --rt.liveClassPairs;
    Class meta = cls->isa;
    freeClass(rt, cls);
    freeClass(rt, meta);
}

BOOL class_addMethod(Class cls, SEL name, IMP i, const char* types)
{
    if (!cls || !name || !i)
        return NO;
    Runtime& rt = runtime();
    std::lock_guard<std::recursive_mutex> lock(rt.mutex);
    // Only the class's own table is checked, so a subclass can add an override of an inherited
    // method.
    if (cls->methods.count(name))
        return NO;
    add(cls, name, i, types);
    return YES;
}

Class class_getSuperclass(Class cls)
{
    return cls ? cls->superclass : nullptr;
}

const char* class_getName(Class cls)
{
    return cls ? cls->name.c_str() : "nil";
}

BOOL class_isMetaClass(Class cls)
{
    return cls && cls->isMeta ? YES : NO;
}

IMP class_getMethodImplementation(Class cls, SEL name)
{
    // Returns null for a missing method rather than stopping.
    return cls && name ? find(runtime(), cls, name) : nullptr;
}

BOOL class_respondsToSelector(Class cls, SEL name)
{
    return class_getMethodImplementation(cls, name) ? YES : NO;
}

Class object_getClass(id o)
{
    return o ? o->isa : nullptr;
}

SEL sel_registerName(const char* name)
{
    return internSelector(runtime(), name);
}

SEL sel_getUid(const char* name)
{
    return sel_registerName(name);
}

const char* sel_getName(SEL s)
{
    // A SEL is the interned name's address, so it reads straight back.
    return reinterpret_cast<const char*>(s);
}

void* objc_autoreleasePoolPush(void)
{
    // Called for its effect of building the table.
    runtime();
    // The token is the depth of the thread's list, offset so that it is never null.
    return reinterpret_cast<void*>(t_autoreleased.size() + 1);
}

void objc_autoreleasePoolPop(void* pool)
{
    // Example: a push on an empty list returns 1; after three autoreleases, popping 1 gives depth
    // 0 and releases all three. A token deeper than the list, from a pool already popped or from
    // another thread, is fatal.
    const std::size_t depth = reinterpret_cast<std::size_t>(pool) - 1;
    if (pool == nullptr || depth > t_autoreleased.size())
        fatal("objc_autoreleasePoolPop: not a pool of this thread");
    // Newest first; a dealloc may autorelease more, which this pool also owns.
    while (t_autoreleased.size() > depth) {
        id o = t_autoreleased.back();
        t_autoreleased.pop_back();
        release(o);
    }
}

} // extern "C"

namespace qxplatform::testing {

std::size_t liveObjcObjects()
{
    // Immortal objects are not counted.
    return static_cast<std::size_t>(runtime().liveObjects.load());
}

std::size_t autoreleasedObjcObjects()
{
    // This thread's objects still waiting for a pop.
    return t_autoreleased.size();
}

std::size_t liveObjcClasses()
{
    return static_cast<std::size_t>(runtime().liveClassPairs.load());
}

} // namespace qxplatform::testing
