// UUIDs. Constant UUIDs are interned for the life of the process, as the
// plug-in IDs are; they are counted apart so leak checks can ignore them.
#include "cf_internal.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>

using namespace qxplatform::detail;

// constant chooses the ConstantUUID kind, counted apart from CFUUID so leak comparisons can skip
// interned UUIDs.
qx_CFUUID::qx_CFUUID(const CFUUIDBytes& bytes_, bool constant)
    : CFObject(constant ? ObjectKind::ConstantUUID : ObjectKind::CFUUID, kTypeIDUUID), bytes(bytes_)
{
    interned = constant;
}

bool qx_CFUUID::equals(const CFObject& other) const
{
    // Equal exactly when all 16 bytes match.
    return std::memcmp(&bytes, &static_cast<const qx_CFUUID&>(other).bytes, sizeof bytes) == 0;
}

extern "C" {

CFTypeID CFUUIDGetTypeID(void)
{
    return kTypeIDUUID;
}

// The 16 bytes, in argument order, form the key, so the same bytes always return the same object.
// The map and its mutex are allocated once, and nothing shown removes an entry.
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4,
                                         UInt8 b5, UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10,
                                         UInt8 b11, UInt8 b12, UInt8 b13, UInt8 b14, UInt8 b15)
{
    static auto* mutex = new std::mutex;
    static auto* interned = new std::map<std::array<UInt8, 16>, CFUUIDRef>;
    const std::array<UInt8, 16> key{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
    std::lock_guard lock(*mutex);
    auto it = interned->find(key);
    if (it != interned->end())
        return it->second;
    CFUUIDBytes bytes;
    std::memcpy(&bytes, key.data(), sizeof bytes);
    CFUUIDRef uuid = enter(new qx_CFUUID(bytes, true));
    interned->emplace(key, uuid);
    return uuid;
}

// Each call makes a new, non-interned UUID counted as CFUUID, even for bytes equal to an existing
// one.
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes)
{
    if (injectedFault("CFUUIDCreateFromUUIDBytes"))
        return nullptr;
    return enter(new qx_CFUUID(bytes, false));
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid)
{
    // Aborts through liveObject when given something that is not a live UUID, and returns the
    // bytes by value.
    return static_cast<qx_CFUUID*>(liveObject(uuid, kTypeIDUUID, "CFUUIDGetUUIDBytes"))->bytes;
}

} // extern "C"
