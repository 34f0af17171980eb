#pragma once
// Message sends. Both entry points are called through a function pointer of
// the method's real type, for example
//
//   reinterpret_cast<id (*)(id, SEL)>(objc_msgSend)(object, sel_registerName("init"));
//
// They find the implementation for the receiver and the selector and jump to
// it with the caller's arguments untouched, so any argument list works,
// variable ones included. A message to nil returns zero and runs nothing. A
// selector that the receiver does not implement aborts the process with a
// message naming both.
#include <objc/objc.h>

struct objc_super {
    id receiver;
    Class super_class;   // where the search for the method starts
};

extern "C" {

// First argument: the receiver (id); second: the selector.
void objc_msgSend(void);
// First argument: a struct objc_super*; the method runs on its receiver, as
// found from super_class upwards.
void objc_msgSendSuper(void);

} // extern "C"
