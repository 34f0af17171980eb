// The system log: messages go to the Linux system log through vsyslog, at
// the priority of the same number; a test may capture them instead.
#include <asl.h>
#include <qxplatform/testing.h>

#include "../core/core.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace {

// Both the logging threads and the capture objects share this state, and mutex guards both active
// and records.
struct Capture {
    std::mutex mutex;
    bool active = false;
    std::vector<qxplatform::testing::LogRecord> records;
};

// Allocated once and never destroyed, so it outlives the teardown of other static objects.
Capture& capture()
{
    static auto* c = new Capture;
    return *c;
}

} // namespace

// An injected fault is checked before every other test, so a faulted call returns its result even
// for a bad level or a null format.
extern "C" int asl_vlog(aslclient, aslmsg, int level, const char* format, va_list ap)
{
    if (auto fault = qxplatform::detail::injectedFault("asl_vlog"))
        return *fault;
    if (format == nullptr || level < ASL_LEVEL_EMERG || level > ASL_LEVEL_DEBUG)
        return -1;
    const int priority = level;   // ASL and syslog number their levels alike
    Capture& c = capture();
    {
        std::lock_guard lock(c.mutex);
        if (c.active) {
            // vsnprintf consumes its va_list, so the first pass, which only measures the length,
            // works on a copy and leaves ap for the second pass.
            va_list copy;
            va_copy(copy, ap);
            const int length = std::vsnprintf(nullptr, 0, format, copy);
            va_end(copy);
            if (length < 0)
                return -1;
            // One extra char for the terminator that vsnprintf writes; for "%d" with 42 the length
            // is 2, the buffer 3, and the resize leaves "42".
            std::string text(static_cast<std::size_t>(length) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, ap);
            text.resize(static_cast<std::size_t>(length));
            c.records.push_back({level, priority, std::move(text)});
            return 0;
        }
    }
    vsyslog(priority, format, ap);
    return 0;
}

namespace qxplatform::testing {

LogCapture::LogCapture()
{
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    // A second live capture aborts rather than sharing the records of the first.
    if (c.active)
        detail::fatal("LogCapture: captures do not nest");
    c.active = true;
    c.records.clear();
}

LogCapture::~LogCapture()
{
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    c.active = false;
    c.records.clear();
}

std::vector<LogRecord> LogCapture::records() const
{
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    return c.records;
}

} // namespace qxplatform::testing
