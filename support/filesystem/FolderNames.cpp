// Names of the folders the library makes below the user's folders.
//
// Build order before main: the priority QX::StartupOrder::FolderNames (see
// support/gp/StartupOrder.h), after the system hooks; within this unit in
// definition order.
#include "support/gp/StartupOrder.h"
#include "support/gp/Startup_testing.h"

#include <string>

namespace qx::filesystem {

namespace {
const std::string Quorvex __attribute__((init_priority(QX::StartupOrder::FolderNames))){"Quorvex"};
const std::string User_Content __attribute__((init_priority(QX::StartupOrder::FolderNames))){"User Content"};
const std::string Logs __attribute__((init_priority(QX::StartupOrder::FolderNames))){"Logs"};
} // namespace

namespace testing {
const std::string& makerFolder()
{
    return Quorvex;
}
const std::string& userContentFolder()
{
    return User_Content;
}
const std::string& logsFolder()
{
    return Logs;
}
} // namespace testing

} // namespace qx::filesystem
