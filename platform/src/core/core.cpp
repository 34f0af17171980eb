/*
 * Keeps process-wide counts of live objects per kind, a table of faults to inject keyed by
 * entry-point name, and the fatal exit used for misuse. countCreated and countFreed adjust atomic
 * counters that liveObjects copies into snapshots, which tests compare with sameLeakableAs and
 * describe with describeDifference. Each entry point that consults injectedFault has its call
 * counted there, and an entry set by injectFault makes it let a number of calls pass and then fail
 * with a stored result a number of times. Both tables are heap objects that static destruction
 * leaves in place.
 */
#include "core.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace qxplatform {
namespace {

std::array<std::atomic<std::size_t>, testing::kObjectKindCount>& counters()
{
    // Never destroyed: objects may still be freed by other statics' destructors.
    static auto* c = new std::array<std::atomic<std::size_t>, testing::kObjectKindCount>{};
    return *c;
}

struct Fault {
    // result is what a failing call returns, skip is how many calls still pass first, and
    // remaining is how many more fail, or kForever.
    std::int32_t result = 0;
    unsigned skip = 0;
    unsigned remaining = 0;
};

struct FaultTable {
    std::mutex mutex;
    std::map<std::string, Fault, std::less<>> faults;
    // Every entry point asked about is counted, whether or not a fault is set for it.
    std::map<std::string, std::size_t, std::less<>> calls;
};

FaultTable& faultTable()
{
    static auto* t = new FaultTable;
    return *t;
}

} // namespace

namespace detail {

void fatal(const char* format, ...)
{
    std::fputs("qxplatform: ", stderr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void countCreated(ObjectKind kind)
{
    counters()[static_cast<std::size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
}

void countFreed(ObjectKind kind)
{
    counters()[static_cast<std::size_t>(kind)].fetch_sub(1, std::memory_order_relaxed);
}

// Example: after injectFault("X", -5, 2, 1), the first two calls pass as skip goes 2→1→0. The
// third returns -5 and drops remaining to 0, which erases the entry, and the fourth passes again.
std::optional<std::int32_t> injectedFault(const char* entryPoint)
{
    FaultTable& t = faultTable();
    std::lock_guard lock(t.mutex);
    auto c = t.calls.find(entryPoint);
    if (c == t.calls.end())
        c = t.calls.emplace(entryPoint, 0).first;
    ++c->second;
    auto f = t.faults.find(entryPoint);
    if (f == t.faults.end())
        return std::nullopt;
    if (f->second.skip > 0) {
        --f->second.skip;
        return std::nullopt;
    }
    const std::int32_t result = f->second.result;
    // kForever is never decremented, so such a fault lasts until clearFault or clearFaults.
    if (f->second.remaining != testing::kForever && --f->second.remaining == 0)
        t.faults.erase(f);
    return result;
}

} // namespace detail

namespace testing {

const char* kindName(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::CFString: return "CFString";
    case ObjectKind::CFNumber: return "CFNumber";
    case ObjectKind::CFDictionary: return "CFDictionary";
    case ObjectKind::CFUUID: return "CFUUID";
    case ObjectKind::CFRunLoopSource: return "CFRunLoopSource";
    case ObjectKind::NotificationPort: return "IONotificationPort";
    case ObjectKind::Service: return "io_service_t";
    case ObjectKind::Iterator: return "io_iterator_t";
    case ObjectKind::Connection: return "io_connect_t";
    case ObjectKind::PlugInInterface: return "IOCFPlugInInterface";
    case ObjectKind::DeviceInterface: return "IOUSBDeviceInterface942";
    case ObjectKind::Port: return "mach port";
    case ObjectKind::ConstantString: return "constant CFString";
    case ObjectKind::ConstantUUID: return "constant CFUUID";
    case ObjectKind::Count_: break;
    }
    return "?";
}

bool ObjectCounts::sameLeakableAs(const ObjectCounts& other) const
{
    for (std::size_t i = 0; i < kObjectKindCount; ++i) {
        const auto kind = static_cast<ObjectKind>(i);
        // Interned constants live for the whole process and so cannot signal a leak.
        if (kind == ObjectKind::ConstantString || kind == ObjectKind::ConstantUUID)
            continue;
        if (live[i] != other.live[i])
            return false;
    }
    return true;
}

ObjectCounts liveObjects()
{
    ObjectCounts counts;
    for (std::size_t i = 0; i < kObjectKindCount; ++i)
        counts.live[i] = counters()[i].load(std::memory_order_relaxed);
    return counts;
}

std::size_t liveObjects(ObjectKind kind)
{
    return counters()[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
}

// Lists only the kinds whose counts changed, joined by ", ". A CFString count going from 3 to 5
// reads "CFString +2"; one going from 4 to 3 reads "CFString -1".
std::string describeDifference(const ObjectCounts& before, const ObjectCounts& after)
{
    std::string text;
    for (std::size_t i = 0; i < kObjectKindCount; ++i) {
        if (before.live[i] == after.live[i])
            continue;
        const long long delta = static_cast<long long>(after.live[i]) - static_cast<long long>(before.live[i]);
        if (!text.empty())
            text += ", ";
        text += kindName(static_cast<ObjectKind>(i));
        text += delta > 0 ? " +" : " ";
        text += std::to_string(delta);
    }
    return text;
}

void injectFault(std::string_view entryPoint, std::int32_t result, unsigned afterSuccessfulCalls, unsigned times)
{
    // A count of zero changes nothing, not even an existing entry. Otherwise the new fault
    // replaces any earlier one for the name.
    if (times == 0)
        return;
    FaultTable& t = faultTable();
    std::lock_guard lock(t.mutex);
    t.faults[std::string(entryPoint)] = Fault{result, afterSuccessfulCalls, times};
}

void clearFault(std::string_view entryPoint)
{
    FaultTable& t = faultTable();
    std::lock_guard lock(t.mutex);
    if (auto f = t.faults.find(entryPoint); f != t.faults.end())
        t.faults.erase(f);
}

void clearFaults()
{
    FaultTable& t = faultTable();
    std::lock_guard lock(t.mutex);
    t.faults.clear();
}

std::size_t callCount(std::string_view entryPoint)
{
    FaultTable& t = faultTable();
    std::lock_guard lock(t.mutex);
    auto c = t.calls.find(entryPoint);
    return c == t.calls.end() ? 0 : c->second;
}

void resetCallCounts()
{
    FaultTable& t = faultTable();
    std::lock_guard lock(t.mutex);
    // Clears the call counts only; set faults stay armed.
    t.calls.clear();
}

} // namespace testing
} // namespace qxplatform
