#include "support/corefoundation/utf8String.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace qx::corefoundation {

std::string utf8String(CFStringRef string)
{
    if (const char* bytes = CFStringGetCStringPtr(string, kCFStringEncodingUTF8))
        return std::string(bytes);

    // Four bytes per UTF-16 unit and the zero: never too small, so a failure
    // can only mean the text has no UTF-8 form.
    const auto size = static_cast<std::size_t>(CFStringGetLength(string)) * 4 + 1;
    std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::malloc(size)), &std::free);
    if (!buffer)
        throw std::bad_alloc();
    if (!CFStringGetCString(string, buffer.get(), static_cast<CFIndex>(size), kCFStringEncodingUTF8))
        return std::string();
    return std::string(buffer.get());
}

} // namespace qx::corefoundation
