// Hooks the application may set to hear of the system going to sleep and
// waking up.
//
// Build order before main: both carry the priority QX::StartupOrder::SystemHooks
// (see support/gp/StartupOrder.h), after the general-purpose objects; within
// this unit in definition order.
#include "support/gp/StartupOrder.h"
#include "support/gp/Startup_testing.h"

#include <functional>

namespace qx::system {

namespace {
std::function<void()> g_on_system_sleep __attribute__((init_priority(QX::StartupOrder::SystemHooks)));
std::function<void()> g_on_system_wake __attribute__((init_priority(QX::StartupOrder::SystemHooks)));
} // namespace

namespace testing {
bool sleepHookSet()
{
    return static_cast<bool>(g_on_system_sleep);
}
bool wakeHookSet()
{
    return static_cast<bool>(g_on_system_wake);
}
} // namespace testing

} // namespace qx::system
