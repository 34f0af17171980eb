// Trace settings and the stream path of trace output. The system-log path is
// platform code (Logging_mac.cpp).
#include "hwio/Logging.h"
#include "hwio/Logging_mac.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>

namespace QX::HWIO::Logging {

// Start-up order: the device table and these trace settings are built before
// main at init_priority 1200-1299, after the platform stand-in (200-299) and
// the updater's resource sets (1100-1199), before the device library's
// start-up data (1300-1399) and the support library (1400-1499). The report
// level, the stream table and the mutex need no run-time construction; only
// the category set is built, and destroyed at exit in reverse order.
namespace detail {
std::uint32_t __reportLevelAsUInt = Warning;
} // namespace detail

std::ostream* destinationStream[4] = {&std::cerr, &std::cerr, nullptr, nullptr};

std::mutex mtxTrace;

__attribute__((init_priority(1250))) boost::container::flat_set<std::string, std::less<>> allowedCategories;

namespace detail {

void __trace__msg(Level level, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);

    if (std::ostream* stream = destinationStream[__reportLevelAsUInt]) {
        // Formatted before the lock into a buffer of this call's own, so two
        // threads never mix their text and the stream is held only briefly.
        char message[1024];
        std::vsnprintf(message, sizeof message, format, args);
        std::lock_guard lock(mtxTrace);
        *stream << message;
        stream->flush();
    } else if (level == Warning || level == Error) {
        writeToSystemLog(level, format, args);
    }

    va_end(args);
}

} // namespace detail

} // namespace QX::HWIO::Logging
