// The registry of loggers by channel, and of providers of log levels.
//
// Build order before main: the priority QX::StartupOrder::LoggerRegistry (see
// support/gp/StartupOrder.h), the last of the support library's objects and
// so the first destroyed; within this unit in definition order.
#include "support/gp/StartupOrder.h"
#include "support/gp/Startup_testing.h"
#include "support/symbol/symbol.h"

#include <boost/container/flat_map.hpp>

#include <memory>
#include <vector>

namespace qx::logging {

class logger;
namespace app_client {
class log_level_provider;
}

namespace {
boost::container::flat_map<qx::symbol, std::shared_ptr<logger>> s_loggers
    __attribute__((init_priority(QX::StartupOrder::LoggerRegistry)));
std::vector<std::shared_ptr<app_client::log_level_provider>> s_log_level_providers
    __attribute__((init_priority(QX::StartupOrder::LoggerRegistry)));
} // namespace

namespace testing {
std::size_t loggerCount()
{
    return s_loggers.size();
}
std::size_t logLevelProviderCount()
{
    return s_log_level_providers.size();
}
} // namespace testing

} // namespace qx::logging
