#pragma once
#include "support/gp/RegularAllocator.h"

namespace QX::GP {

class Region {
public:
    // The process-wide packet allocator.
    static QX::GP::DA::RegularAllocator s_heap;
};

} // namespace QX::GP
