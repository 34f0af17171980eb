#pragma once
#include <string>

namespace QX::GP::DETAIL::DEFAULTS {

extern std::string g_uniqueString;  // key name of the unique property
extern std::string g_uniqueValue;   // its value: a fixed UUID text
extern std::string g_strUserDir;

} // namespace QX::GP::DETAIL::DEFAULTS

namespace QX::GP {

extern std::string g_userKey;

} // namespace QX::GP
