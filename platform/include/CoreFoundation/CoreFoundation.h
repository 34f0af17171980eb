#pragma once
// The part of CoreFoundation that the system calls: reference counting,
// strings, numbers, dictionaries, UUIDs and run loops. Every object carries a
// true retain count and is freed when it reaches zero; the stand-in counts
// live objects per kind (see qxplatform/testing.h). Releasing an object that
// is already gone aborts the process with a message naming its kind.
#include <MacTypes.h>

#include <cstddef>

typedef signed long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef double CFTimeInterval;

typedef const void* CFTypeRef;
typedef const struct qx_CFAllocator* CFAllocatorRef;
typedef const struct qx_CFString* CFStringRef;
typedef struct qx_CFString* CFMutableStringRef;
typedef const struct qx_CFNumber* CFNumberRef;
typedef const struct qx_CFDictionary* CFDictionaryRef;
typedef struct qx_CFDictionary* CFMutableDictionaryRef;
typedef const struct qx_CFUUID* CFUUIDRef;
typedef struct qx_CFRunLoop* CFRunLoopRef;
typedef struct qx_CFRunLoopSource* CFRunLoopSourceRef;
typedef CFStringRef CFRunLoopMode;

struct CFRange {
    CFIndex location;
    CFIndex length;
};

inline CFRange CFRangeMake(CFIndex location, CFIndex length)
{
    return CFRange{location, length};
}

// Allocators are accepted and ignored: all objects come from the C++ heap.
#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)
#define kCFAllocatorSystemDefault ((CFAllocatorRef) nullptr)

extern "C" {

// ---- Any object -------------------------------------------------------------

CFTypeRef CFRetain(CFTypeRef object);        // null aborts, as on the platform
void CFRelease(CFTypeRef object);            // null aborts; frees at zero
CFIndex CFGetRetainCount(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
// Equal kind and equal content (strings by their units, numbers by value,
// UUIDs by bytes); other objects only when identical.
Boolean CFEqual(CFTypeRef a, CFTypeRef b);

// ---- Strings ----------------------------------------------------------------
// Stored as UTF-16 units. Whether a string hands out direct pointers to its
// storage (CFStringGetCStringPtr, CFStringGetCharactersPtr) is a property of
// each string: by default a string whose units are all ASCII offers its UTF-8
// bytes and any other string offers its UTF-16 units; tests choose freely
// (qxplatform::testing::createString).

typedef UInt32 CFStringEncoding;
#define kCFStringEncodingASCII ((CFStringEncoding)0x0600)
#define kCFStringEncodingUTF8 ((CFStringEncoding)0x08000100)

CFTypeID CFStringGetTypeID(void);

// Null when the bytes are not valid in the encoding.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);

CFIndex CFStringGetLength(CFStringRef string);   // UTF-16 units
// Direct pointer to zero-terminated storage in the encoding, or null.
const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding);
// Direct pointer to the UTF-16 units, or null.
const UniChar* CFStringGetCharactersPtr(CFStringRef string);
// Copies the units of range into buffer; a range outside the string aborts.
void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer);
// Converts into buffer with a terminating zero. False when the text has no
// form in the encoding (an unpaired surrogate for UTF-8, a non-ASCII unit for
// ASCII) or when bufferSize is too small for the text and its zero; the
// buffer may then hold a part of the text, which callers must not use.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

// Backing of CFSTR: one interned string per text, never freed.
CFStringRef qx_CFStringMakeConstant(const char* utf8);
#define CFSTR(text) qx_CFStringMakeConstant("" text "")

// ---- Numbers ----------------------------------------------------------------

typedef CFIndex CFNumberType;
enum {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14,
};

CFTypeID CFNumberGetTypeID(void);
// Null for an unknown type or a null valuePtr.
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType theType, const void* valuePtr);
CFNumberType CFNumberGetType(CFNumberRef number);
// Stores the value converted to theType. When it does not fit, stores the low
// bits (integers) or the nearest value (floats) and returns false.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

// ---- Dictionaries -----------------------------------------------------------
// Keys are compared with CFEqual. Keys and values are CoreFoundation objects
// and are retained while the dictionary holds them.

typedef struct qx_CFDictionaryKeyCallBacks CFDictionaryKeyCallBacks;
typedef struct qx_CFDictionaryValueCallBacks CFDictionaryValueCallBacks;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeID CFDictionaryGetTypeID(void);
// Only the CFType callbacks (or null, treated alike) are supported.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
// Adds or replaces; the dictionary retains key and value.
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value);
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);   // not retained
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value);

// ---- UUIDs ------------------------------------------------------------------

struct CFUUIDBytes {
    UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};

CFTypeID CFUUIDGetTypeID(void);
// One interned UUID per value for the life of the process: never freed, and
// retain and release leave it alone. Counted apart from created UUIDs.
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1, UInt8 byte2,
                                         UInt8 byte3, UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7,
                                         UInt8 byte8, UInt8 byte9, UInt8 byte10, UInt8 byte11,
                                         UInt8 byte12, UInt8 byte13, UInt8 byte14, UInt8 byte15);
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef alloc, CFUUIDBytes bytes);
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);

// ---- Run loops --------------------------------------------------------------
// One run loop per thread, made on first use and kept until the thread ends.
// Sources (only IOKit notification ports make them) are signalled from any
// thread and their callbacks run only on a thread that runs its run loop in
// a mode the source was added in.

// A function behind the name, so the mode exists whenever any static
// initialiser asks for it.
CFRunLoopMode qx_CFRunLoopDefaultMode(void);
#define kCFRunLoopDefaultMode (qx_CFRunLoopDefaultMode())

typedef SInt32 CFRunLoopRunResult;
enum {
    kCFRunLoopRunFinished = 1,       // no source in the mode
    kCFRunLoopRunStopped = 2,
    kCFRunLoopRunTimedOut = 3,
    kCFRunLoopRunHandledSource = 4,
};

CFTypeID CFRunLoopGetTypeID(void);
CFTypeID CFRunLoopSourceGetTypeID(void);
CFRunLoopRef CFRunLoopGetCurrent(void);      // not retained for the caller
// Adding retains the source; removing releases it. Adding twice is a no-op.
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
// Runs the calling thread's run loop: handles signalled sources of the mode
// until `seconds` (real time) have passed, or, with returnAfterSourceHandled,
// until one source was handled. seconds <= 0 handles what is pending once.
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled);

} // extern "C"
