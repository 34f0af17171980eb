#pragma once
// Facts about the computer, filled by whoever first needs them.
#include <string>

namespace QX::GP {

class SystemInfo {
public:
    static std::string s_strComputerName;
    static std::string s_strProcessorName;
};

} // namespace QX::GP
