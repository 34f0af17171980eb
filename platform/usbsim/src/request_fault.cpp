/*
 * Builds request faults, keeps armed faults in a table that matches each request by bRequest and
 * an optional bmRequestType while counting occurrences, and runs device handlers through
 * serveRequest. serveRequest decides whether the handler runs at all, gives IN handlers a scratch
 * buffer, and lets a fired fault replace the result or reshape the reply. Only then is the data
 * copied back and lenDone set.
 */
#include "usbsim/request_fault.h"

#include <algorithm>
#include <cstring>

namespace usbsim {

namespace {

// A fault of the given kind on the requests it matches, its effect still to fill in.
RequestFault matching(RequestFault::Kind kind, std::uint8_t bRequest, unsigned occurrence,
                      std::optional<std::uint8_t> bmRequestType)
{
    RequestFault f;
    f.bRequest = bRequest;
    f.bmRequestType = bmRequestType;
    f.occurrence = occurrence;
    f.kind = kind;
    return f;
}

} // namespace

RequestFault RequestFault::failWith(std::uint8_t bRequest, std::int32_t status, unsigned occurrence,
                                    std::optional<std::uint8_t> bmRequestType)
{
    RequestFault f = matching(Kind::Status, bRequest, occurrence, bmRequestType);
    f.status = status;
    return f;
}

RequestFault RequestFault::shortAnswer(std::uint8_t bRequest, std::uint32_t length, unsigned occurrence,
                                       std::optional<std::uint8_t> bmRequestType)
{
    RequestFault f = matching(Kind::ShortAnswer, bRequest, occurrence, bmRequestType);
    f.shortLength = length;
    return f;
}

RequestFault RequestFault::answerWith(std::uint8_t bRequest, std::vector<std::uint8_t> bytes,
                                      unsigned occurrence, std::optional<std::uint8_t> bmRequestType)
{
    RequestFault f = matching(Kind::Answer, bRequest, occurrence, bmRequestType);
    f.answer = std::move(bytes);
    return f;
}

void FaultTable::add(RequestFault fault)
{
    std::lock_guard lock(mutex_);
    armed_.push_back(Armed{std::move(fault), 0});
}

void FaultTable::clear()
{
    std::lock_guard lock(mutex_);
    armed_.clear();
}

std::optional<RequestFault> FaultTable::match(const Setup& setup)
{
    std::lock_guard lock(mutex_);
    std::optional<RequestFault> fired;
    for (auto& a : armed_) {
        if (a.fault.bRequest != setup.bRequest)
            continue;
        if (a.fault.bmRequestType && *a.fault.bmRequestType != setup.bmRequestType)
            continue;
        // Every matching armed fault counts the request, even after an earlier one has fired, so
        // each fault's occurrence count stays accurate.
        ++a.seen;
        // The first armed fault in insertion order wins. Occurrence 0 fires on every match; N
        // fires only on the Nth match, counting from 1. With occurrence 2, the first match passes,
        // the second fires and the third never does.
        if (!fired && (a.fault.occurrence == 0 || a.fault.occurrence == a.seen))
            fired = a.fault;
    }
    return fired;
}

namespace {

std::int32_t applyFault(const RequestFault& fault, const Setup& setup, std::uint8_t* data,
                        std::int32_t deviceResult, std::uint32_t& len)
{
    switch (fault.kind) {
    case RequestFault::Kind::Status:
        return fault.status;
    case RequestFault::Kind::ShortAnswer:
        // Shortens the reply but keeps the device's own result.
        len = std::min(len, fault.shortLength);
        return deviceResult;
    case RequestFault::Kind::Answer: {
        // The reply is cut to wLength, so ten answer bytes with wLength 4 give four bytes and len
        // 4. For OUT requests nothing is copied, but len still reports n.
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(fault.answer.size(), setup.wLength));
        if (data && n > 0 && (setup.bmRequestType & 0x80))
            std::memcpy(data, fault.answer.data(), n);
        len = n;
        return ioreturn::success;
    }
    }
    return deviceResult;
}

} // namespace

std::int32_t serveRequest(const std::optional<RequestFault>& fault, const Setup& setup, std::uint8_t* data,
                          std::uint32_t& lenDone, const RequestHandler& handler)
{
    // A Status fault not marked applied returns before the handler runs, so the device never sees
    // the request. Otherwise the handler runs and applyFault replaces its result.
    if (fault && fault->kind == RequestFault::Kind::Status && !fault->applied)
        return fault->status;
    const bool in = (setup.bmRequestType & 0x80) != 0;
    // IN data goes to a scratch buffer of wLength bytes, so the caller's buffer is written only on
    // success and never beyond wLength. OUT requests use the caller's data directly.
    std::vector<std::uint8_t> scratch(in ? setup.wLength : 0);
    std::uint8_t* buffer = in ? scratch.data() : data;
    std::uint32_t len = 0;
    std::int32_t result = handler(buffer, len);
    if (fault)
        result = applyFault(*fault, setup, buffer, result, len);
    if (result != ioreturn::success)
        return result;
    // On failure, lenDone was left untouched above.
    len = std::min<std::uint32_t>(len, setup.wLength);
    if (in && len > 0 && data)
        std::memcpy(data, scratch.data(), len);
    lenDone = len;
    return result;
}

} // namespace usbsim
