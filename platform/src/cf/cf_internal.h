#pragma once
// CoreFoundation objects of the stand-in. Every object derives from CFObject
// (its only, primary base, so a CFTypeRef is the object's own address) and is
// known to a table of live objects, which is what lets an over-release or a
// call on a freed object abort with the object's kind instead of corrupting
// memory.
#include <CoreFoundation/CoreFoundation.h>

#include "../core/core.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qxplatform::detail {

enum CFTypeIDs : CFTypeID {
    kTypeIDRunLoop = 43,
    kTypeIDRunLoopSource = 46,
    kTypeIDString = 7,
    kTypeIDNumber = 22,
    kTypeIDDictionary = 18,
    kTypeIDUUID = 34,
};

struct CFObject {
    CFObject(ObjectKind kind, CFTypeID typeID, bool counted = true);
    virtual ~CFObject();
    CFObject(const CFObject&) = delete;
    CFObject& operator=(const CFObject&) = delete;

    virtual bool equals(const CFObject& other) const { return this == &other; }

    const ObjectKind kind;
    const CFTypeID typeID;
    const bool counted;       // run loops are not
    bool interned = false;    // never freed; retain and release do nothing
    long refs = 1;            // guarded by the object table's lock
};

// Enters a freshly made object into the live table (refs 1) and returns it.
template <class T>
T* enter(T* object);
void enterObject(CFObject* object);

// The live object behind ref, checked to be of typeID; aborts naming `caller`
// when ref is null, freed, unknown or of another type.
CFObject* liveObject(CFTypeRef ref, const char* caller);
CFObject* liveObject(CFTypeRef ref, CFTypeID typeID, const char* caller);

template <class T>
T* enter(T* object)
{
    enterObject(object);
    return object;
}

} // namespace qxplatform::detail

struct qx_CFString final : qxplatform::detail::CFObject {
    qx_CFString(std::u16string units, bool offerCString, bool offerCharacters, bool constant = false);
    bool equals(const CFObject& other) const override;

    std::u16string units;
    std::optional<std::string> utf8;     // present when CFStringGetCStringPtr may hand it out
    bool offersCharacters;
    bool ascii;
};

struct qx_CFNumber final : qxplatform::detail::CFObject {
    qx_CFNumber(CFNumberType type, std::int64_t value);
    qx_CFNumber(CFNumberType type, double value);
    bool equals(const CFObject& other) const override;

    CFNumberType type;
    bool isFloat;
    std::int64_t integer = 0;
    double real = 0;
};

struct qx_CFDictionary final : qxplatform::detail::CFObject {
    qx_CFDictionary();
    ~qx_CFDictionary() override;

    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;   // both retained
};

struct qx_CFUUID final : qxplatform::detail::CFObject {
    qx_CFUUID(const CFUUIDBytes& bytes, bool constant);
    bool equals(const CFObject& other) const override;

    CFUUIDBytes bytes;
};

struct qx_CFRunLoop;

// Run loops and sources share one lock (the run-loop lock). Lock order of the
// stand-in: IOKit registry -> run loops -> CF object table.
struct qx_CFRunLoopSource final : qxplatform::detail::CFObject {
    explicit qx_CFRunLoopSource(std::function<void(qx_CFRunLoopSource*)> perform);

    std::function<void(qx_CFRunLoopSource*)> perform;   // run without any lock held
    bool signalled = false;
    bool valid = true;
    std::vector<qx_CFRunLoop*> loops;
};

struct qx_CFRunLoop final : qxplatform::detail::CFObject {
    qx_CFRunLoop();
    ~qx_CFRunLoop() override;

    struct Entry {
        qx_CFRunLoopSource* source;   // one reference held
        std::u16string mode;
    };
    std::vector<Entry> entries;
    std::condition_variable wake;
};

namespace qxplatform::detail {

// Marks the source signalled and wakes the run loops that hold it.
void signalSource(qx_CFRunLoopSource* source);
// Invalidates the source and removes it from every run loop (releasing the
// references the run loops held).
void invalidateSource(qx_CFRunLoopSource* source);

// UTF-16 to UTF-8, strict: nullopt for an unpaired surrogate.
std::optional<std::string> strictUtf8(std::u16string_view units);
// UTF-8 to UTF-16, strict: nullopt for malformed input.
std::optional<std::u16string> strictUtf16(std::string_view bytes);

CFStringRef makeString(std::u16string units);   // default storage choice

} // namespace qxplatform::detail
