#pragma once
// Typed message sends to the class runtime from C++: the runtime's send
// entry points are called through a pointer of the method's own type.
#include <objc/message.h>
#include <objc/runtime.h>

namespace QX::GP::OBJC {

template <typename R = id, typename... Args>
R send(id receiver, const char* selector, Args... args)
{
    return reinterpret_cast<R (*)(id, SEL, Args...)>(objc_msgSend)(receiver, sel_registerName(selector), args...);
}

// Runs the implementation found from superclass upwards on receiver.
template <typename R = id, typename... Args>
R sendSuper(id receiver, Class superclass, const char* selector, Args... args)
{
    objc_super target{receiver, superclass};
    return reinterpret_cast<R (*)(objc_super*, SEL, Args...)>(objc_msgSendSuper)(&target, sel_registerName(selector),
                                                                                   args...);
}

// The class of that name as a receiver of class messages (nil if unknown).
inline id classNamed(const char* name)
{
    return reinterpret_cast<id>(objc_getClass(name));
}

} // namespace QX::GP::OBJC
