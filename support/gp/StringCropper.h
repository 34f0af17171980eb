#pragma once
// What shortening a text needs: the crop mode, the cropper's own copy of the
// text and a table of (word, abbreviation) pairs. The table starts empty and
// takes no storage until something is added.
#include "support/gp/CharSequence.h"

#include <boost/container/flat_map.hpp>

#include <cstdint>
#include <string>

namespace QX::GP {

class StringCropper {
public:
    enum eCropMode : std::uint32_t {
        eCropModeNone = 0,
        eCropModeEnd = 1,
    };

    // Words are ordered byte by byte, so the table's order does not depend on
    // the locale the process runs in.
    struct AbbreviationCompare {
        bool operator()(const std::string& a, const std::string& b) const { return a < b; }
    };
    using AbbreviationMap = boost::container::flat_map<std::string, std::string, AbbreviationCompare>;

    // Copies exactly text.m_length characters; the caller may change or free
    // its characters as soon as this returns.
    StringCropper(eCropMode mode, const CharSequence<char>& text);
    ~StringCropper();

    StringCropper(const StringCropper&) = default;
    StringCropper& operator=(const StringCropper&) = default;

    eCropMode mode() const { return m_eMode; }
    const std::string& text() const { return m_strText; }
    const AbbreviationMap& abbreviations() const { return m_mapAbbreviations; }

private:
    eCropMode m_eMode;
    std::string m_strText;
    AbbreviationMap m_mapAbbreviations;
};

} // namespace QX::GP
