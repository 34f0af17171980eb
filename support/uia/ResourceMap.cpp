// The user-interface resource map.
//
// Build order before main: g_theResourceMap carries the priority
// QX::StartupOrder::UserInterfaceResources (see support/gp/StartupOrder.h),
// the first of the support library's objects and so the last destroyed.
#include "support/uia/ResourceMap.h"

#include "support/gp/StartupOrder.h"

namespace QX::UIA {

ResourceMap::~ResourceMap() = default;

namespace ResourceFacade {
ResourceMap g_theResourceMap __attribute__((init_priority(QX::StartupOrder::UserInterfaceResources)));
}

} // namespace QX::UIA
