// Per-thread run loops and their sources. The only sources are those of IOKit
// notification ports: they are signalled from whichever thread changed the
// bus and performed only on the thread that runs a run loop holding them, so
// nothing is ever called back unless a thread asks for it by running its loop.
#include "cf_internal.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

using namespace qxplatform::detail;

namespace {

// The one lock guards every loop's entries and every source's loops, signalled and valid fields.
// It is allocated once and left out of static teardown, so a loop released by a thread-exit
// destructor can still take it.
std::mutex& runLoopMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

// Returns a copy of the mode's UTF-16 units. Modes are compared by content, so two different
// CFString objects with equal text name the same mode.
std::u16string modeName(CFRunLoopMode mode, const char* caller)
{
    return static_cast<qx_CFString*>(liveObject(mode, kTypeIDString, caller))->units;
}

qx_CFRunLoop* liveRunLoop(CFRunLoopRef ref, const char* caller)
{
    return static_cast<qx_CFRunLoop*>(liveObject(ref, kTypeIDRunLoop, caller));
}

qx_CFRunLoopSource* liveSource(CFRunLoopSourceRef ref, const char* caller)
{
    return static_cast<qx_CFRunLoopSource*>(liveObject(ref, kTypeIDRunLoopSource, caller));
}

// Removes the entry and unlinks the source from the loop when no other mode
// of the loop holds it. Run-loop lock held. Returns the reference to release.
qx_CFRunLoopSource* removeEntryLocked(qx_CFRunLoop* loop, std::size_t index)
{
    qx_CFRunLoopSource* source = loop->entries[index].source;
    loop->entries.erase(loop->entries.begin() + static_cast<std::ptrdiff_t>(index));
    // A source may sit in several modes of one loop, each as its own entry. The back link in
    // source->loops goes only with the last of them: a source added in modes A and B keeps its
    // link after A is removed.
    const bool stillHeld = std::any_of(loop->entries.begin(), loop->entries.end(),
                                       [&](const auto& e) { return e.source == source; });
    if (!stillHeld)
        std::erase(source->loops, loop);
    // The caller releases this reference after dropping the lock, as the loop destructor and
    // invalidateSource do.
    return source;
}

// The calling thread's run loop, made on first use; its holder gives it up
// when the thread ends.
struct ThreadRunLoop {
    // Holds the reference made by enter in CFRunLoopGetCurrent; the thread_local instance gives it
    // back when its thread exits.
    qx_CFRunLoop* loop = nullptr;
    ~ThreadRunLoop()
    {
        if (loop != nullptr)
            CFRelease(loop);
    }
};

} // namespace

// perform is called by CFRunLoopRunInMode, without the run-loop lock, each time a run finds the
// source signalled and valid.
qx_CFRunLoopSource::qx_CFRunLoopSource(std::function<void(qx_CFRunLoopSource*)> perform_)
    : CFObject(ObjectKind::CFRunLoopSource, kTypeIDRunLoopSource), perform(std::move(perform_))
{
}

qx_CFRunLoop::qx_CFRunLoop() : CFObject(ObjectKind::CFRunLoopSource, kTypeIDRunLoop, false) {}

qx_CFRunLoop::~qx_CFRunLoop()
{
    std::vector<qx_CFRunLoopSource*> held;
    {
        std::lock_guard lock(runLoopMutex());
        // Taking entries from the back keeps each erase cheap and the index valid.
        while (!entries.empty())
            held.push_back(removeEntryLocked(this, entries.size() - 1));
    }
    // Each entry held one reference taken in CFRunLoopAddSource; they are released only after
    // unlocking.
    for (auto* source : held)
        CFRelease(source);
}

namespace qxplatform::detail {

// Only sets a flag and wakes waiters, never calls perform. The flag stays set until a run in a
// mode holding the source clears it, so a signal raised before any loop runs is kept, and several
// signals before a run give one perform.
void signalSource(qx_CFRunLoopSource* source)
{
    std::lock_guard lock(runLoopMutex());
    if (!source->valid)
        return;
    source->signalled = true;
    for (auto* loop : source->loops)
        loop->wake.notify_all();
}

void invalidateSource(qx_CFRunLoopSource* source)
{
    std::vector<qx_CFRunLoopSource*> held;
    {
        std::lock_guard lock(runLoopMutex());
        // Clearing valid first makes later CFRunLoopAddSource calls and signals no-ops for this
        // source.
        source->valid = false;
        source->signalled = false;
        // Each pass removes every entry of the front loop, and the last removal takes that loop
        // out of source->loops, so the while loop ends once every loop has been stripped.
        while (!source->loops.empty()) {
            qx_CFRunLoop* loop = source->loops.front();
            for (std::size_t i = loop->entries.size(); i-- > 0;)
                if (loop->entries[i].source == source)
                    held.push_back(removeEntryLocked(loop, i));
        }
    }
    for (auto* s : held)
        CFRelease(s);
}

} // namespace qxplatform::detail

extern "C" {

CFRunLoopMode qx_CFRunLoopDefaultMode(void)
{
    // Built once and interned, so every call returns the same string object.
    static CFRunLoopMode mode = qx_CFStringMakeConstant("kCFRunLoopDefaultMode");
    return mode;
}

CFTypeID CFRunLoopGetTypeID(void)
{
    return kTypeIDRunLoop;
}

CFTypeID CFRunLoopSourceGetTypeID(void)
{
    return kTypeIDRunLoopSource;
}

CFRunLoopRef CFRunLoopGetCurrent(void)
{
    // Each thread gets its own loop, made on its first call and released when the thread exits.
    thread_local ThreadRunLoop current;
    if (current.loop == nullptr)
        current.loop = enter(new qx_CFRunLoop);
    return current.loop;
}

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode)
{
    qx_CFRunLoop* loop = liveRunLoop(rl, "CFRunLoopAddSource");
    qx_CFRunLoopSource* s = liveSource(source, "CFRunLoopAddSource");
    std::u16string name = modeName(mode, "CFRunLoopAddSource");
    std::lock_guard lock(runLoopMutex());
    if (!s->valid)
        return;
    // A repeated (source, mode) pair is a no-op, so each pair holds at most one entry and one
    // reference.
    for (const auto& e : loop->entries)
        if (e.source == s && e.mode == name)
            return;
    // This reference belongs to the entry. It is given back by CFRunLoopRemoveSource,
    // invalidateSource or the loop's destructor.
    CFRetain(s);
    if (std::find(s->loops.begin(), s->loops.end(), loop) == s->loops.end())
        s->loops.push_back(loop);
    loop->entries.push_back({s, std::move(name)});
    // A source signalled before it was added wakes this loop, so a run already waiting on it picks
    // the source up.
    if (s->signalled)
        loop->wake.notify_all();
}

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode)
{
    qx_CFRunLoop* loop = liveRunLoop(rl, "CFRunLoopRemoveSource");
    qx_CFRunLoopSource* s = liveSource(source, "CFRunLoopRemoveSource");
    const std::u16string name = modeName(mode, "CFRunLoopRemoveSource");
    qx_CFRunLoopSource* released = nullptr;
    {
        std::lock_guard lock(runLoopMutex());
        // Stops at the first match; CFRunLoopAddSource allows at most one entry per source and
        // mode.
        for (std::size_t i = 0; i < loop->entries.size(); ++i) {
            if (loop->entries[i].source == s && loop->entries[i].mode == name) {
                released = removeEntryLocked(loop, i);
                break;
            }
        }
    }
    if (released != nullptr)
        CFRelease(released);
}

Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode)
{
    qx_CFRunLoop* loop = liveRunLoop(rl, "CFRunLoopContainsSource");
    const std::u16string name = modeName(mode, "CFRunLoopContainsSource");
    std::lock_guard lock(runLoopMutex());
    for (const auto& e : loop->entries)
        if (e.source == source && e.mode == name)
            return true;
    return false;
}

CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled)
{
    qx_CFRunLoop* loop = static_cast<qx_CFRunLoop*>(CFRunLoopGetCurrent());
    const std::u16string name = modeName(mode, "CFRunLoopRunInMode");
    // A zero or negative interval puts the deadline at now. The loop then scans once, performs
    // whatever is due, and otherwise returns kCFRunLoopRunTimedOut without waiting.
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds > 0 ? seconds : 0));

    std::unique_lock lock(runLoopMutex());
    for (;;) {
        std::vector<qx_CFRunLoopSource*> due;
        bool any = false;
        // Collects each signalled, valid source of this mode once, even if it appears twice, and
        // clears its flag. The retain keeps it alive through its perform even if it is removed or
        // invalidated meanwhile.
        for (const auto& e : loop->entries) {
            if (e.mode != name)
                continue;
            any = true;
            if (e.source->signalled && e.source->valid
                && std::find(due.begin(), due.end(), e.source) == due.end()) {
                e.source->signalled = false;
                CFRetain(e.source);
                due.push_back(e.source);
            }
        }
        // A mode with no sources ends the run at once with kCFRunLoopRunFinished, whatever the
        // deadline.
        if (!any)
            return kCFRunLoopRunFinished;
        if (!due.empty()) {
            // Performs run unlocked, so a callback may add or remove sources, signal again or run
            // other code that takes this lock.
            lock.unlock();
            for (auto* source : due) {
                if (source->perform)
                    source->perform(source);
                CFRelease(source);
            }
            if (returnAfterSourceHandled)
                return kCFRunLoopRunHandledSource;
            // Rescans instead of waiting, so sources signalled during the performs are handled
            // before the next wait.
            lock.lock();
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return kCFRunLoopRunTimedOut;
        // Woken by a notify, a spurious wakeup or the deadline; each case goes back to the rescan,
        // and the deadline check above ends the run.
        loop->wake.wait_until(lock, deadline);
    }
}

} // extern "C"
