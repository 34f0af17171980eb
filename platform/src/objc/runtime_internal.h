#pragma once
// The inside of the class-runtime stand-in, shared by the runtime and the
// Foundation classes.
#include <objc/runtime.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qxobjc {

// The C++ state behind an object of a Foundation class.
struct Payload {
    virtual ~Payload() = default;
};
using PayloadFactory = std::unique_ptr<Payload> (*)();

} // namespace qxobjc

// A class or metaclass. Its first field is the class of the class object, so
// that a Class can be sent messages like any id.
struct objc_class {
    Class isa = nullptr;
    Class superclass = nullptr;
    std::string name;
    bool isMeta = false;
    bool registered = false;
    bool builtIn = false;                   // lives as long as the runtime
    std::size_t extraBytes = 0;
    qxobjc::PayloadFactory payload = nullptr;  // inherited by subclasses when null
    std::unordered_map<SEL, IMP> methods;
    std::unordered_map<SEL, std::string> types;
    std::atomic<long> instances{0};
    long subclasses = 0;
};

namespace qxobjc {

// What an id points at. The class comes first, as objc_object promises.
struct Object {
    Class isa;
    std::atomic<long> refs{1};
    bool immortal = false;
    std::unique_ptr<Payload> payload;
    std::vector<unsigned char> extra;   // the class's extra bytes
};

inline Object* object(id o)
{
    return reinterpret_cast<Object*>(o);
}
inline id toId(Object* o)
{
    return reinterpret_cast<id>(o);
}
inline id toId(Class c)
{
    return reinterpret_cast<id>(c);
}

// Payload of an object of a Foundation class, or null for any other object.
template <typename T>
T* payloadOf(id o)
{
    return o ? dynamic_cast<T*>(object(o)->payload.get()) : nullptr;
}

// A built-in class with its metaclass, registered at once.
Class defineClass(const char* name, Class superclass, PayloadFactory payload);
void addMethod(Class cls, const char* selector, IMP imp, const char* types);
void addClassMethod(Class cls, const char* selector, IMP imp, const char* types);

template <typename F>
IMP imp(F* function)
{
    return reinterpret_cast<IMP>(function);
}

SEL sel(const char* name);

// Object life, as NSObject's methods do it.
id allocate(Class cls);
id retain(id o);
void release(id o);
id autorelease(id o);
// Kept until the runtime goes away at exit; not counted as live.
id makeImmortal(id o);

// The Foundation classes, registered once while the runtime is built.
void registerFoundationClasses();

// Typed sends from C++ inside the stand-in.
IMP lookup(Class cls, SEL selector);
template <typename R, typename... A>
R send(id receiver, const char* selector, A... args)
{
    if (!receiver)
        return R();
    SEL s = sel(selector);
    IMP i = lookup(receiver->isa, s);
    return reinterpret_cast<R (*)(id, SEL, A...)>(i)(receiver, s, args...);
}

[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qxobjc
