#pragma once
// Shared machinery of the stand-in: fatal misuse, live-object counts and the
// fault table behind qxplatform/testing.h.
#include <qxplatform/testing.h>

#include <cstdint>
#include <optional>

namespace qxplatform::detail {

using testing::ObjectKind;

// Prints "qxplatform: <what>" on standard error and aborts. Misuse that the
// platform itself would punish with a crash (an over-release, a call on a
// dead object) ends here, so that it is never silently survived in tests.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

void countCreated(ObjectKind kind);
void countFreed(ObjectKind kind);

// Counts the call and says whether the entry point is to fail, and with what.
std::optional<std::int32_t> injectedFault(const char* entryPoint);

} // namespace qxplatform::detail
