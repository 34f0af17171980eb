#include "support/gp/StringCropper.h"

namespace QX::GP {

StringCropper::StringCropper(eCropMode mode, const CharSequence<char>& text)
    : m_eMode(mode)
    // An empty sequence may come with any pointer, even null: never read it.
    , m_strText(text.m_length == 0 ? std::string() : std::string(text.m_pData, text.m_length))
{
}

StringCropper::~StringCropper() = default;

} // namespace QX::GP
