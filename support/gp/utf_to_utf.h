#pragma once
// UTF-16 to UTF-8 for text that comes from devices and the platform, which
// may be ill-formed. A high surrogate followed by a low one is one code
// point; a lone low surrogate is dropped; a high surrogate at the end is
// dropped; a high surrogate followed by anything else is dropped together
// with that unit (which is not looked at again). Nothing is replaced and
// nothing is reported: the result is the well-formed rest of the text.
#include <cstddef>
#include <string>

namespace QX::GP::details {

// Appends the UTF-8 form of [first, last) to out by the rules above, one
// code point at a time through Boost.Locale's UTF-8 encoder.
void appendUtf16AsUtf8(const char16_t* first, const char16_t* last, std::string& out);

template <typename CharOut, typename CharIn, bool Lenient>
struct utf_to_utf;

template <>
struct utf_to_utf<char, char16_t, true> {
    static std::string apply(const std::u16string& text)
    {
        std::string out;
        out.reserve(text.size());   // exact for ASCII; other text grows as it goes
        appendUtf16AsUtf8(text.data(), text.data() + text.size(), out);
        return out;
    }
};

// Owns the UTF-8 text converted from a range of UTF-16 units.
template <typename CharOut, typename CharIn, bool Lenient>
class utf_to_utf_chseqref;

template <>
class utf_to_utf_chseqref<char, char16_t, true> {
public:
    utf_to_utf_chseqref& create(const char16_t* first, const char16_t* last)
    {
        m_text.clear();
        m_text.reserve(static_cast<std::size_t>(last - first));
        appendUtf16AsUtf8(first, last, m_text);
        return *this;
    }

    const char* data() const noexcept { return m_text.data(); }
    std::size_t size() const noexcept { return m_text.size(); }
    const std::string& str() const noexcept { return m_text; }

private:
    std::string m_text;
};

} // namespace QX::GP::details
