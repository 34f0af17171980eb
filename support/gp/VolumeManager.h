#pragma once
// The mounted volumes the library knows of, and who wants to hear of changes.
#include <cstdint>
#include <string>
#include <vector>

namespace QX::GP {

struct VolumeInfo {
    std::string path;
    std::string name;
    std::uint64_t capacity = 0;
    std::uint32_t flags = 0;
};

class VolumeManager {
public:
    struct ListenerEntry {
        std::string name;
        std::string path;
        void* listener = nullptr;
        std::uint32_t flags = 0;
    };

    static std::vector<VolumeInfo> s_collVolumeInfos;
    static std::vector<ListenerEntry> s_collListeners;
};

} // namespace QX::GP
