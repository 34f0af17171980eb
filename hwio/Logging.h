#pragma once
// Trace output of the device library.
//
// CALL-SITE RULE: build and hand over a message of level L only when
// detail::__reportLevelAsUInt <= L, so that its arguments (a status text, for
// example) are computed only then:
//
//     if (Logging::detail::__reportLevelAsUInt <= Logging::Error)
//         Logging::detail::__trace__msg(Logging::Error,
//             "%s: DFU_ABORT failed with status 0x%x (%s)\n",
//             "DFUDevice", status, USBDevice::statusAsString(status));
//
// Info messages of a category (a class name) are built only when, in
// addition, allowedCategories.contains("FX2Device") holds.
//
// The report level, the stream table and the category set are built before
// main and never written afterwards, so they are read without a lock.
#include <boost/container/flat_set.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace QX::HWIO::Logging {

enum Level : unsigned { Debug = 0, Info = 1, Warning = 2, Error = 3 };

namespace detail {

// Messages below this level are not built. It also picks the destination:
// destinationStream[__reportLevelAsUInt], or the system log where that is null.
extern std::uint32_t __reportLevelAsUInt;

// printf-style. With a stream: formatted into 1024 bytes (cut to 1023
// characters), written and flushed under mtxTrace; no line end is added.
// Without one: Warning and Error go to the system log (as error and
// critical), anything else is dropped.
void __trace__msg(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace detail

// Indexed by the report level: standard error for 0 and 1, none for 2 and 3.
extern std::ostream* destinationStream[4];

extern std::mutex mtxTrace;

extern boost::container::flat_set<std::string, std::less<>> allowedCategories;

} // namespace QX::HWIO::Logging
