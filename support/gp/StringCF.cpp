#include "support/gp/StringCF.h"

#include "support/gp/StringUtil.h"

#include <memory>

namespace QX::GP {

namespace {
// Strings up to this many units are copied onto the stack (128 KiB); longer
// ones, rare in practice, go to the heap.
constexpr CFIndex kStackUnits = 65536;
}

StringCF::StringCF(CFStringRef string)
{
    if (string == nullptr)
        return;
    const CFIndex length = CFStringGetLength(string);
    if (length <= 0)
        return;
    const auto count = static_cast<std::size_t>(length);

    // The string's own UTF-16 storage, when it offers it, saves a copy.
    if (const UniChar* units = CFStringGetCharactersPtr(string)) {
        assign(StringUtil::fromUTF<char16_t>(reinterpret_cast<const char16_t*>(units), count));
        return;
    }
    if (length <= kStackUnits) {
        char16_t units[kStackUnits];
        CFStringGetCharacters(string, CFRangeMake(0, length), reinterpret_cast<UniChar*>(units));
        assign(StringUtil::fromUTF<char16_t>(units, count));
        return;
    }
    std::unique_ptr<char16_t[]> units(new char16_t[count]());
    CFStringGetCharacters(string, CFRangeMake(0, length), reinterpret_cast<UniChar*>(units.get()));
    assign(StringUtil::fromUTF<char16_t>(units.get(), count));
}

} // namespace QX::GP
