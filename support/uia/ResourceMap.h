#pragma once
// The user-interface resources: per resource set, a table of entries by
// resource number. The outer map does not own the inner tables.
#include <map>
#include <string>

namespace QX::UIA {

class ResourceMap {
public:
    struct ResEntry {
        const void* data = nullptr;
        unsigned size = 0;
        std::string name;
    };
    using Table = std::map<unsigned, ResEntry>;

    ResourceMap() = default;
    // Frees the outer map's nodes only; whoever registered an inner table
    // frees it.
    ~ResourceMap();

    ResourceMap(const ResourceMap&) = delete;
    ResourceMap& operator=(const ResourceMap&) = delete;

    std::map<unsigned, Table*> m_sets;
};

namespace ResourceFacade {
extern ResourceMap g_theResourceMap;
}

} // namespace QX::UIA
