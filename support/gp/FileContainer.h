#pragma once
#include <string>

namespace QX::GP {

class FileContainer {
public:
    // Marks an entry that names no file; no real name can contain it.
    static std::string INVALID_ENTRY;
};

} // namespace QX::GP
