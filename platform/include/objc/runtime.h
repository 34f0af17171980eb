#pragma once
// The class runtime: classes by name with NSObject at the root, classes made
// at run time, method lookup and autorelease pools.
//
// Every class and object lives in one process-wide table guarded by a lock,
// so all of these may be called from any thread. Objects carry true retain
// counts (see NSObject in Foundation/Foundation.h); releasing one too often
// aborts the process with a message.
#include <objc/objc.h>

#include <cstddef>

extern "C" {

// The registered class of that name, or nil. A class pair that is allocated
// but not yet registered is not found.
Class objc_getClass(const char* name);
Class objc_lookUpClass(const char* name);

// A new class and its metaclass, not yet registered. Nil when the name is
// taken by any class, registered or not, or when superclass is nil.
// extraBytes are added to every instance and start zeroed.
Class objc_allocateClassPair(Class superclass, const char* name, std::size_t extraBytes);
// Makes a class allocated by objc_allocateClassPair findable by name.
void objc_registerClassPair(Class cls);
// Removes a class made by objc_allocateClassPair, registered or not, and frees
// it. A class with live instances or with subclasses is a fault and aborts.
void objc_disposeClassPair(Class cls);

// Adds an instance method (a class method when cls is a metaclass). False
// when the class itself already has a method of that selector.
BOOL class_addMethod(Class cls, SEL name, IMP imp, const char* types);
Class class_getSuperclass(Class cls);
const char* class_getName(Class cls);
BOOL class_isMetaClass(Class cls);
// The implementation that a message to an instance of cls would run, or nil.
IMP class_getMethodImplementation(Class cls, SEL name);
BOOL class_respondsToSelector(Class cls, SEL name);
Class object_getClass(id object);

SEL sel_registerName(const char* name);
SEL sel_getUid(const char* name);
const char* sel_getName(SEL sel);

// Autorelease pools of the calling thread. Pop releases every object that
// was autoreleased since the matching push, inner pools included.
void* objc_autoreleasePoolPush(void);
void objc_autoreleasePoolPop(void* pool);

} // extern "C"
