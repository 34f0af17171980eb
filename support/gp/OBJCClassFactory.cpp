/*
 * Allocates an Objective-C class pair under a name no loaded class uses, adding a counter to the
 * name when it is taken, and disposes of the pair in the destructor. The class is reached through
 * the Class slot given at construction, which a derived factory fills with methods and registers.
 */
#include "support/gp/OBJCClassFactory.h"

#include "support/gp/OBJCMessage.h"

#include <Foundation/Foundation.h>

namespace QX::GP::OBJC {

ClassFactory::ClassFactory(Class* pClass)
    : m_pClass(pClass)
{
}

ClassFactory::~ClassFactory()
{
    // Disposes of the pair only if one was allocated, then sets the slot to nil so it is never
    // disposed of twice.
    if (*m_pClass != nil) {
        objc_disposeClassPair(*m_pClass);
        *m_pClass = nil;
    }
}

bool ClassFactory::generateUniqueClass(const char* name, const char* superclassName)
{
    Class superclass = objc_getClass(superclassName);

    // Every string made here belongs to this pool.
    void* pool = objc_autoreleasePoolPush();
    id nsString = classNamed("NSString");
    // Mutable, so the loop can rewrite the name in place.
    id candidate = send(send(classNamed("NSMutableString"), "alloc"), "initWithCString:encoding:", name,
                        NSStringEncoding(NSASCIIStringEncoding));
    send(candidate, "autorelease");
    id base = send(nsString, "stringWithCString:encoding:", name, NSStringEncoding(NSASCIIStringEncoding));

    if (objc_lookUpClass(send<const char*>(candidate, "UTF8String")) != nil) {
        // Base name plus a counter padded to four digits: taken "Name" tries Name0001, then
        // Name0002; past 9999 the counter grows to five digits.
        id format = send(nsString, "stringWithCString:encoding:", "%@%04ld", NSStringEncoding(NSASCIIStringEncoding));
        // stringWithFormat: takes a variable argument list; call it as such.
        auto stringWithFormat = reinterpret_cast<id (*)(id, SEL, id, ...)>(objc_msgSend);
        SEL withFormat = sel_registerName("stringWithFormat:");
        long counter = 1;
        do {
            send<void>(candidate, "setString:", stringWithFormat(nsString, withFormat, format, base, counter));
            ++counter;
        } while (objc_lookUpClass(send<const char*>(candidate, "UTF8String")) != nil);
    }

    *m_pClass = objc_allocateClassPair(superclass, send<const char*>(candidate, "UTF8String"), 0);
    const bool generated = *m_pClass != nil;
    // Popped only after the class pair is allocated, since the UTF8String name pointer lives only
    // as long as the autoreleased candidate.
    objc_autoreleasePoolPop(pool);
    return generated;
}

} // namespace QX::GP::OBJC
