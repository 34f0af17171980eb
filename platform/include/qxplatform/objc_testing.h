#pragma once
// The test interface of the class runtime and Foundation stand-in. Only tests
// and stand-in code include this; the system's own code never does.
#include <objc/objc.h>

#include <cstddef>

namespace qxplatform::testing {

// Objects alive now, those in autorelease pools included; the notification
// names and the shared workspace with its centre live for the whole process
// and are not counted.
std::size_t liveObjcObjects();
// Objects waiting in the calling thread's autorelease pools: a pool that
// was pushed and never popped leaves its objects counted here.
std::size_t autoreleasedObjcObjects();
// Classes made by objc_allocateClassPair and not yet disposed of.
std::size_t liveObjcClasses();

// Posts a volume notification from the shared workspace, as the system does
// when a volume is mounted or unmounted: with the path under "NSDevicePath"
// of its userInfo, or, when path is null, with a userInfo without that key,
// or (withUserInfo false) without any userInfo.
void postVolumeMounted(const char* path, bool withUserInfo = true);
void postVolumeUnmounted(const char* path, bool withUserInfo = true);

} // namespace qxplatform::testing
