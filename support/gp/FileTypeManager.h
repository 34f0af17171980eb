#pragma once
// The file types and type groups the library knows, and the standard ones.
#include <memory>
#include <string>
#include <vector>

namespace QX::GP {

struct FileTypeDescr {
    std::string name;
    std::string description;
    unsigned flags = 0;
    std::vector<std::string> extensions;
};

struct FileTypeGroupDescr {
    std::string name;
    std::string description;
    std::vector<unsigned> types;
};

class FileTypeManager {
public:
    static constexpr std::size_t kStandardTypeCount = 16;
    static constexpr std::size_t kStandardGroupCount = 5;

    // All four are guarded by one mutex of the library.
    static std::vector<std::unique_ptr<FileTypeDescr>> s_registeredTypes;
    static std::vector<std::unique_ptr<FileTypeGroupDescr>> s_registeredGroups;
    // One slot per standard type and group; null until registered.
    static std::vector<const FileTypeDescr*> s_stdTypes;
    static std::vector<const FileTypeGroupDescr*> s_stdGroups;
};

} // namespace QX::GP
