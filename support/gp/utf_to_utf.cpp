#include "support/gp/utf_to_utf.h"

#include <boost/locale/utf.hpp>

#include <cstdint>
#include <iterator>

namespace QX::GP::details {

// flatten: the string's push_back is otherwise left out of line here, which
// made this loop three times slower than Boost.Locale's own conversion.
__attribute__((flatten)) void appendUtf16AsUtf8(const char16_t* first, const char16_t* last, std::string& out)
{
    using Encoder = boost::locale::utf::utf_traits<char>;
    auto inserter = std::back_inserter(out);
    const char16_t* p = first;
    while (p != last) {
        const std::uint32_t unit = *p;
        if (unit < 0x80) {      // the common case first; the same encoder
            Encoder::encode(unit, inserter);
            ++p;
            continue;
        }
        if (unit < 0xD800 || unit > 0xDFFF) {
            Encoder::encode(unit, inserter);
            ++p;
            continue;
        }
        if (unit >= 0xDC00) {   // low surrogate without its high half
            ++p;
            continue;
        }
        if (last - p < 2)       // high surrogate as the last unit
            break;
        const std::uint32_t next = p[1];
        if (next >= 0xDC00 && next <= 0xDFFF)
            Encoder::encode(0x10000 + ((unit & 0x3FF) << 10) + (next & 0x3FF), inserter);
        p += 2;                 // the unit after a high surrogate goes with it either way
    }
}

} // namespace QX::GP::details
