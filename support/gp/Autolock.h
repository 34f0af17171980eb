#pragma once
#include <mutex>

namespace QX::GP::DETAIL {

class Autolock {
public:
    // The process-wide lock that Autolock scopes take.
    static std::recursive_mutex s_mutex;
};

} // namespace QX::GP::DETAIL
