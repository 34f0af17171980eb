#include "support/gp/StringCropper.h"

#include <stdexcept>

namespace QX::GP {

StringCropper::StringCropper(eCropMode mode, const CharSequence<char>& text)
    : m_eMode(mode)
{
    // Refuse an impossible length before the sequence's end is even computed.
    // A string of max_size() characters is as impossible as a longer one: its
    // buffer and terminating zero would not fit in memory either.
    if (text.m_length >= m_strText.max_size())
        throw std::length_error("StringCropper: text longer than a string can hold");
    // An empty sequence may come with any pointer, even null: never read it.
    if (text.m_length != 0)
        m_strText.assign(text.m_pData, text.m_length);
}

StringCropper::~StringCropper() = default;

} // namespace QX::GP
