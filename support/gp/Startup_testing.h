#pragma once
// Read access for tests to the support library's unit-local start-up objects.
// The system's own code never includes this.
#include "support/gp/Filesystem.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>

namespace QX::GP::testing {

const std::set<std::string>& debugTraceGroups();
const std::string& uriFileScheme();
const std::string& uri2FileScheme();
const std::map<std::string, FilesystemType>& filesystemByName();

} // namespace QX::GP::testing

namespace qx::system::testing {
bool sleepHookSet();
bool wakeHookSet();
} // namespace qx::system::testing

namespace qx::filesystem::testing {
const std::string& makerFolder();
const std::string& userContentFolder();
const std::string& logsFolder();
} // namespace qx::filesystem::testing

namespace qx::logging::testing {
std::size_t loggerCount();
std::size_t logLevelProviderCount();
} // namespace qx::logging::testing
