#pragma once
// Creates a class at run time under a name no other class of the process
// has, and disposes of it again when the factory goes.
#include <objc/runtime.h>

namespace QX::GP::OBJC {

class ClassFactory {
public:
    // pClass is where the generated class is kept; it must outlive the factory.
    explicit ClassFactory(Class* pClass);
    // Disposes of the class kept through m_pClass, if any, and sets it to nil.
    ~ClassFactory();

    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    // Allocates a class pair under name, or under name followed by a counter
    // of at least four digits (0001, 0002, ...) when name is taken, with the
    // superclass of that name. The pair is stored through m_pClass, not yet
    // registered; true when there is one.
    bool generateUniqueClass(const char* name, const char* superclassName);

protected:
    Class* m_pClass;
};

} // namespace QX::GP::OBJC
