#pragma once
// A CoreFoundation string as UTF-8, converted by CoreFoundation itself.
// Empty when CoreFoundation refuses the conversion (text without a UTF-8
// form); the result ends at the first zero character.
#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace qx::corefoundation {

// string must not be null.
std::string utf8String(CFStringRef string);

} // namespace qx::corefoundation
