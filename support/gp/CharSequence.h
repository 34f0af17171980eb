#pragma once
// A run of characters that the caller owns: a pointer and a length. No
// terminating zero is counted or needed, and a zero character is an ordinary
// character; whoever keeps the characters must copy them.
#include <cstddef>

namespace QX::GP {

template <typename CharT>
struct CharSequence {
    const CharT* m_pData = nullptr;
    std::size_t m_length = 0;
};

} // namespace QX::GP
