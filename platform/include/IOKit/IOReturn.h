/*
 * Defines the IOReturn status type and named constants for the IOKit codes the system checks, each
 * computed at compile time by OR-ing a code into the IOKit system bits. Being constexpr values,
 * they can serve as switch cases and in static assertions.
 */
#pragma once
// IOKit status codes. Success is 0; failures carry the IOKit system bits
// (0xE0000000) and a code; the USB family's codes lie at 0xE0004000 and up.
#include <mach/mach.h>

// An alias, not a new type, so a kern_return_t from a Mach or IOKit call compares with these
// constants directly.
typedef kern_return_t IOReturn;

namespace qx_ioreturn_detail {
// The OR happens in unsigned arithmetic before the cast: common(0x2BC) gives 0xE00002BC. The code
// is not masked, so bits of it inside 0xE0000000 would merge with the system bits.
constexpr IOReturn common(unsigned code) { return static_cast<IOReturn>(0xE0000000u | code); }
} // namespace qx_ioreturn_detail

// Success carries no system bits and equals 0, so a test against zero works too.
inline constexpr IOReturn kIOReturnSuccess = KERN_SUCCESS;
inline constexpr IOReturn kIOReturnInvalid = qx_ioreturn_detail::common(0x001);
inline constexpr IOReturn kIOReturnError = qx_ioreturn_detail::common(0x2BC);
inline constexpr IOReturn kIOReturnNoMemory = qx_ioreturn_detail::common(0x2BD);
inline constexpr IOReturn kIOReturnNoResources = qx_ioreturn_detail::common(0x2BE);
inline constexpr IOReturn kIOReturnIPCError = qx_ioreturn_detail::common(0x2BF);
inline constexpr IOReturn kIOReturnNoDevice = qx_ioreturn_detail::common(0x2C0);
inline constexpr IOReturn kIOReturnNotPrivileged = qx_ioreturn_detail::common(0x2C1);
inline constexpr IOReturn kIOReturnBadArgument = qx_ioreturn_detail::common(0x2C2);
inline constexpr IOReturn kIOReturnExclusiveAccess = qx_ioreturn_detail::common(0x2C5);
inline constexpr IOReturn kIOReturnUnsupported = qx_ioreturn_detail::common(0x2C7);
inline constexpr IOReturn kIOReturnInternalError = qx_ioreturn_detail::common(0x2C9);
inline constexpr IOReturn kIOReturnIOError = qx_ioreturn_detail::common(0x2CA);
inline constexpr IOReturn kIOReturnNotOpen = qx_ioreturn_detail::common(0x2CD);
inline constexpr IOReturn kIOReturnBusy = qx_ioreturn_detail::common(0x2D5);
inline constexpr IOReturn kIOReturnTimeout = qx_ioreturn_detail::common(0x2D6);
inline constexpr IOReturn kIOReturnOffline = qx_ioreturn_detail::common(0x2D7);
inline constexpr IOReturn kIOReturnNotReady = qx_ioreturn_detail::common(0x2D8);
inline constexpr IOReturn kIOReturnNotAttached = qx_ioreturn_detail::common(0x2D9);
inline constexpr IOReturn kIOReturnNotPermitted = qx_ioreturn_detail::common(0x2E2);
inline constexpr IOReturn kIOReturnUnderrun = qx_ioreturn_detail::common(0x2E7);
inline constexpr IOReturn kIOReturnOverrun = qx_ioreturn_detail::common(0x2E8);
inline constexpr IOReturn kIOReturnAborted = qx_ioreturn_detail::common(0x2EB);
inline constexpr IOReturn kIOReturnNotResponding = qx_ioreturn_detail::common(0x2ED);
inline constexpr IOReturn kIOReturnNotFound = qx_ioreturn_detail::common(0x2F0);

// USB family.
inline constexpr IOReturn kIOUSBLinkErr = qx_ioreturn_detail::common(0x4010);
// USB family codes sit at 0x4000 above the system bits: 0x404F gives 0xE000404F.
inline constexpr IOReturn kIOUSBPipeStalled = qx_ioreturn_detail::common(0x404F);
inline constexpr IOReturn kIOUSBTransactionReturned = qx_ioreturn_detail::common(0x4050);
// 0xE0004051, distinct from kIOReturnTimeout at 0xE00002D6, so code that treats every timeout
// alike has to test both.
inline constexpr IOReturn kIOUSBTransactionTimeout = qx_ioreturn_detail::common(0x4051);
inline constexpr IOReturn kIOUSBConfigNotFound = qx_ioreturn_detail::common(0x4056);
