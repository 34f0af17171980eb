// The table of live CoreFoundation objects and reference counting.
#include "cf_internal.h"

#include <mutex>
#include <unordered_map>

namespace qxplatform::detail {
namespace {

// Each CFObject is entered here when made and leaves at its last release; key and value are the
// same address, which is what a CFTypeRef is.
struct ObjectTable {
    std::mutex mutex;
    std::unordered_map<const void*, CFObject*> live;
    // Addresses of freed objects and what they were (describeKind), until
    // the address is reused, so that a second release can say what was
    // over-released.
    std::unordered_map<const void*, const char*> freed;
};

// Never destroyed, so releases during static destruction still find the table.
ObjectTable& table()
{
    static auto* t = new ObjectTable;   // never destroyed, see core.cpp
    return *t;
}

// A run loop is named by its type ID rather than by its kind; every other object is named by its
// ObjectKind.
const char* describeKind(const CFObject* object)
{
    if (object->typeID == kTypeIDRunLoop)
        return "CFRunLoop";
    return testing::kindName(object->kind);
}

// Runs with the table lock held and never returns; it tells null, an address freed earlier and an
// address never seen apart, in that order.
[[noreturn]] void badReference(ObjectTable& t, CFTypeRef ref, const char* caller)
{
    if (ref == nullptr)
        fatal("%s called with a null reference", caller);
    auto f = t.freed.find(ref);
    if (f != t.freed.end())
        fatal("%s on a %s that was already freed (%p): over-release or use after release", caller, f->second,
              ref);
    fatal("%s on %p, which is no CoreFoundation object of this process", caller, ref);
}

} // namespace

CFObject::CFObject(ObjectKind kind_, CFTypeID typeID_, bool counted_)
    : kind(kind_), typeID(typeID_), counted(counted_)
{
}

CFObject::~CFObject() = default;

// Erasing from freed first keeps a new object at a reused address from being reported as freed;
// uncounted objects stay out of the per-kind counts.
void enterObject(CFObject* object)
{
    ObjectTable& t = table();
    {
        std::lock_guard lock(t.mutex);
        t.freed.erase(object);
        t.live.emplace(object, object);
    }
    if (object->counted)
        countCreated(object->kind);
}

// The pointer is returned after the lock is dropped, so it stays valid only while the caller holds
// a reference.
CFObject* liveObject(CFTypeRef ref, const char* caller)
{
    ObjectTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.live.find(ref);
    if (it == t.live.end())
        badReference(t, ref, caller);
    return it->second;
}

// The type is checked after the lookup, so a freed or unknown ref aborts with that message rather
// than as a wrong type.
CFObject* liveObject(CFTypeRef ref, CFTypeID typeID, const char* caller)
{
    CFObject* object = liveObject(ref, caller);
    if (object->typeID != typeID)
        fatal("%s on a %s (%p), which is the wrong type", caller, describeKind(object), ref);
    return object;
}

} // namespace qxplatform::detail

using namespace qxplatform::detail;

extern "C" {

CFTypeRef CFRetain(CFTypeRef ref)
{
    ObjectTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.live.find(ref);
    if (it == t.live.end())
        badReference(t, ref, "CFRetain");
    // Interned objects ignore retains, so their refs never moves.
    if (!it->second->interned)
        ++it->second->refs;
    return ref;
}

void CFRelease(CFTypeRef ref)
{
    CFObject* dying = nullptr;
    {
        ObjectTable& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.live.find(ref);
        if (it == t.live.end())
            badReference(t, ref, "CFRelease");
        CFObject* object = it->second;
        if (object->interned)
            return;
        // An object retained once has refs 2: the first release leaves 1, the second reaches 0 and
        // frees it.
        if (--object->refs > 0)
            return;
        // Taking it out of live under the lock makes any later call on this address abort as an
        // over-release, even before delete runs.
        t.live.erase(it);
        t.freed[ref] = describeKind(object);
        dying = object;
    }
    // Outside the lock: a dictionary releases what it holds.
    if (dying->counted)
        countFreed(dying->kind);
    delete dying;
}

CFIndex CFGetRetainCount(CFTypeRef ref)
{
    ObjectTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.live.find(ref);
    if (it == t.live.end())
        badReference(t, ref, "CFGetRetainCount");
    // Interned objects report a fixed large count instead of refs.
    return it->second->interned ? 0x7FFFFFFF : it->second->refs;
}

CFTypeID CFGetTypeID(CFTypeRef ref)
{
    return liveObject(ref, "CFGetTypeID")->typeID;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b)
{
    CFObject* x = liveObject(a, "CFEqual");
    CFObject* y = liveObject(b, "CFEqual");
    // Identical refs are equal at once; otherwise equals is asked only for two objects of one type
    // ID, because the overrides cast other to their own type.
    if (x == y)
        return true;
    return x->typeID == y->typeID && x->equals(*y);
}

} // extern "C"
