#pragma once
// The few Foundation classes the system talks to, as classes of the class
// runtime (objc/runtime.h); they are reached by message sends only:
//
//   NSObject             +alloc -init -retain -release -autorelease -dealloc
//                        -class -isEqual: -description
//   NSString             +stringWithCString:encoding: +stringWithFormat:
//                        -initWithCString:encoding: -UTF8String -length
//                        -isEqualToString:
//                        (formats know %@ and the printf conversions)
//   NSMutableString      -setString:
//   NSDictionary         +dictionaryWithObject:forKey: -objectForKey: -count
//   NSNotification       +notificationWithName:object:userInfo: -name -object
//                        -userInfo
//   NSNotificationCenter -addObserver:selector:name:object: -removeObserver:
//                        -postNotification: -postNotificationName:object:userInfo:
//
// Strings hold UTF-8 text; creating one from bytes that are not valid in the
// given encoding gives nil. Objects that a class method makes are
// autoreleased; an object made by alloc belongs to the caller.
#include <CoreFoundation/CoreFoundation.h>
#include <objc/message.h>
#include <objc/runtime.h>

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef NSUInteger NSStringEncoding;

enum : NSStringEncoding {
    NSASCIIStringEncoding = 1,
    NSUTF8StringEncoding = 4,
};

extern "C" {

// A CoreFoundation object for a Foundation one, owned by the caller (one
// reference, to be given back with CFRelease). An NSString gives a CFString
// of the same text; nil gives null.
CFTypeRef CFBridgingRetain(id object);

} // extern "C"
