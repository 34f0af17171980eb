#pragma once
// The platform part of trace logging: the system log.
#include "hwio/Logging.h"

#include <cstdarg>

namespace QX::HWIO::Logging::detail {

// Hands the unformatted message to the system log: Error as critical,
// Warning as error. The system log formats it and sets the length.
void writeToSystemLog(Level level, const char* format, std::va_list args);

} // namespace QX::HWIO::Logging::detail
