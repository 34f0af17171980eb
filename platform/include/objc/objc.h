#pragma once
// The basic types of the class runtime: objects, classes, selectors and
// method implementations. An object's only visible field is its class.

typedef struct objc_class* Class;

struct objc_object {
    Class isa;
};
typedef struct objc_object* id;

// Selectors are interned: equal names give equal SEL values.
typedef const struct objc_selector* SEL;

// A method implementation. Its real type is id or void (id self, SEL _cmd,
// arguments...); callers and class_addMethod convert to and from this type.
typedef void (*IMP)(void);

typedef signed char BOOL;
#define YES ((BOOL)1)
#define NO ((BOOL)0)

#ifndef nil
#define nil nullptr
#endif
#ifndef Nil
#define Nil nullptr
#endif
