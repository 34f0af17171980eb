#include "hwio/Logging_mac.h"

#include <asl.h>

namespace QX::HWIO::Logging::detail {

void writeToSystemLog(Level level, const char* format, std::va_list args)
{
    // No client and no message template: the process's default client.
    asl_vlog(nullptr, nullptr, level == Error ? ASL_LEVEL_CRIT : ASL_LEVEL_ERR, format, args);
}

} // namespace QX::HWIO::Logging::detail
