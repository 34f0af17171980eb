#pragma once
#include <functional>
#include <vector>

namespace QX::GP {

class Features {
public:
    // Switched-on features by number; a number beyond the list is off unless
    // the additional lookup, when set, says otherwise.
    static std::vector<bool> s_toggles;
    static std::function<bool(int)> s_additionalLookup;
};

} // namespace QX::GP
