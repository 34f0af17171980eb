#pragma once
// A std::string made from a CoreFoundation string through its UTF-16 units,
// converted by our own lenient decoder: it never refuses, drops ill-formed
// UTF-16 and keeps zero characters. Null and empty strings give "".
#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace QX::GP {

class StringCF : public std::string {
public:
    explicit StringCF(CFStringRef string);
};

} // namespace QX::GP
