// Dictionaries of CoreFoundation objects, keys compared with CFEqual. Small
// by nature here (matching dictionaries, registry properties): a vector will do.
#include "cf_internal.h"

using namespace qxplatform::detail;

// The callback records only need distinct addresses: CFDictionaryCreateMutable compares pointers
// and reads nothing in them.
struct qx_CFDictionaryKeyCallBacks {
    int unused;
};
struct qx_CFDictionaryValueCallBacks {
    int unused;
};

extern "C" {
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};
}

qx_CFDictionary::qx_CFDictionary() : CFObject(ObjectKind::CFDictionary, kTypeIDDictionary) {}

// Each key and value was retained once by CFDictionarySetValue; giving those references back may
// free them in turn.
qx_CFDictionary::~qx_CFDictionary()
{
    for (auto& [key, value] : entries) {
        CFRelease(key);
        CFRelease(value);
    }
}

namespace {

qx_CFDictionary* liveDictionary(CFDictionaryRef ref, const char* caller)
{
    return static_cast<qx_CFDictionary*>(liveObject(ref, kTypeIDDictionary, caller));
}

// A linear scan with CFEqual, so two distinct strings of equal text find the same entry; null when
// the key is absent.
std::pair<CFTypeRef, CFTypeRef>* find(qx_CFDictionary* dict, const void* key)
{
    for (auto& entry : dict->entries)
        if (CFEqual(entry.first, key))
            return &entry;
    return nullptr;
}

} // namespace

extern "C" {

CFTypeID CFDictionaryGetTypeID(void)
{
    return kTypeIDDictionary;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks)
{
    // Only null or the CFType callbacks are accepted, and this check runs before the injected
    // fault, so wrong callbacks abort even when the call is faulted.
    if ((keyCallBacks != nullptr && keyCallBacks != &kCFTypeDictionaryKeyCallBacks)
        || (valueCallBacks != nullptr && valueCallBacks != &kCFTypeDictionaryValueCallBacks))
        fatal("CFDictionaryCreateMutable: only the CFType callbacks are supported");
    if (injectedFault("CFDictionaryCreateMutable"))
        return nullptr;
    auto* dict = new qx_CFDictionary;
    // Capacity is only a reservation; zero or a negative value reserves nothing.
    if (capacity > 0)
        dict->entries.reserve(static_cast<std::size_t>(capacity));
    return enter(dict);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict)
{
    return static_cast<CFIndex>(liveDictionary(dict, "CFDictionaryGetCount")->entries.size());
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value)
{
    qx_CFDictionary* d = liveDictionary(dict, "CFDictionarySetValue");
    if (key == nullptr || value == nullptr)
        fatal("CFDictionarySetValue with a null %s", key == nullptr ? "key" : "value");
    // The new value is retained before the old one is released, so setting a key to the value it
    // already holds cannot free it in between.
    CFRetain(value);
    if (auto* entry = find(d, key)) {
        CFTypeRef old = entry->second;
        entry->second = value;
        CFRelease(old);
        return;
    }
    // The key is retained only for a new entry; replacing a value keeps the first key object, not
    // the one passed now.
    CFRetain(key);
    d->entries.emplace_back(key, value);
}

const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key)
{
    qx_CFDictionary* d = liveDictionary(dict, "CFDictionaryGetValue");
    auto* entry = find(d, key);
    // The caller gets no reference; the value lives only as long as the dictionary holds it.
    return entry ? entry->second : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value)
{
    qx_CFDictionary* d = liveDictionary(dict, "CFDictionaryGetValueIfPresent");
    // The reference is checked before the fault, so a bad dictionary still aborts; a failing call
    // leaves *value unwritten.
    if (injectedFault("CFDictionaryGetValueIfPresent"))
        return false;
    auto* entry = find(d, key);
    if (entry == nullptr)
        return false;
    // value may be null, to test for presence alone.
    if (value != nullptr)
        *value = entry->second;
    return true;
}

} // extern "C"
