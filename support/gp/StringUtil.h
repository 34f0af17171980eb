#pragma once
// Conversions of UTF text into the UTF-8 std::string used throughout.
#include "support/gp/utf_to_utf.h"

#include <cstddef>
#include <string>

namespace QX::GP::StringUtil {

template <typename CharT>
std::string fromUTF(const CharT* units, std::size_t count);

// UTF-16 units (machine order), ill-formed sequences dropped as utf_to_utf does.
template <>
inline std::string fromUTF<char16_t>(const char16_t* units, std::size_t count)
{
    details::utf_to_utf_chseqref<char, char16_t, true> converted;
    converted.create(units, units + count);
    return std::string(converted.data(), converted.size());
}

} // namespace QX::GP::StringUtil
