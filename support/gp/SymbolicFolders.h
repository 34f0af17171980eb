#pragma once
// Folder names that paths may use in place of a real folder, with the folder
// each stands for.
#include <map>
#include <string>

namespace QX::GP::DETAIL {

extern std::map<std::string, std::string> s_mapSymbolicFolders;

} // namespace QX::GP::DETAIL
