// Numbers: a 64-bit integer or a double, read back into any C type. Reading
// into a narrower integer keeps the low bits and says false, as the platform does.
#include "cf_internal.h"

#include <cmath>
#include <cstring>

using namespace qxplatform::detail;

namespace {

// Int8 to Int64 and Float32 or Float64 are the C widths that a type is read or written with;
// Invalid stands for any type not listed.
enum class Shape { Invalid, Int8, Int16, Int32, Int64, Float32, Float64 };

Shape shapeOf(CFNumberType type)
{
    // Several names share one width: char is Int8, short Int16, int Int32, and long, long long and
    // CFIndex are all Int64.
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: return Shape::Int8;
    case kCFNumberSInt16Type:
    case kCFNumberShortType: return Shape::Int16;
    case kCFNumberSInt32Type:
    case kCFNumberIntType: return Shape::Int32;
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType: return Shape::Int64;
    case kCFNumberFloat32Type: return Shape::Float32;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: return Shape::Float64;
    default: return Shape::Invalid;
    }
}

// Writes the low sizeof(T) bytes of value and says whether they still hold value: 300 into int8
// stores 44 and returns false, while -1 stores -1 and returns true.
template <class T>
bool storeInteger(std::int64_t value, void* out)
{
    const T narrowed = static_cast<T>(value);   // two's complement: the low bits
    std::memcpy(out, &narrowed, sizeof narrowed);
    return static_cast<std::int64_t>(narrowed) == value;
}

qx_CFNumber* liveNumber(CFNumberRef ref, const char* caller)
{
    return static_cast<qx_CFNumber*>(liveObject(ref, kTypeIDNumber, caller));
}

} // namespace

qx_CFNumber::qx_CFNumber(CFNumberType type_, std::int64_t value)
    : CFObject(ObjectKind::CFNumber, kTypeIDNumber), type(type_), isFloat(false), integer(value), real(0)
{
}

qx_CFNumber::qx_CFNumber(CFNumberType type_, double value)
    : CFObject(ObjectKind::CFNumber, kTypeIDNumber), type(type_), isFloat(true), integer(0), real(value)
{
}

// CFEqual calls this only for two numbers. An integer and a float are compared as doubles, so 3
// and 3.0 are equal whatever their CFNumberType.
bool qx_CFNumber::equals(const CFObject& other) const
{
    const auto& o = static_cast<const qx_CFNumber&>(other);
    if (!isFloat && !o.isFloat)
        return integer == o.integer;
    const double a = isFloat ? real : static_cast<double>(integer);
    const double b = o.isFloat ? o.real : static_cast<double>(o.integer);
    return a == b;
}

extern "C" {

CFTypeID CFNumberGetTypeID(void)
{
    return kTypeIDNumber;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr)
{
    // A fault, a null valuePtr and an unknown type all give null with nothing entered; otherwise
    // exactly the width of the type is read from valuePtr.
    if (injectedFault("CFNumberCreate") || valuePtr == nullptr)
        return nullptr;
    switch (shapeOf(theType)) {
    // memcpy reads through valuePtr with no alignment needed, and smaller integers widen to int64
    // with their sign.
    case Shape::Int8: { std::int8_t v; std::memcpy(&v, valuePtr, sizeof v); return enter(new qx_CFNumber(theType, std::int64_t{v})); }
    case Shape::Int16: { std::int16_t v; std::memcpy(&v, valuePtr, sizeof v); return enter(new qx_CFNumber(theType, std::int64_t{v})); }
    case Shape::Int32: { std::int32_t v; std::memcpy(&v, valuePtr, sizeof v); return enter(new qx_CFNumber(theType, std::int64_t{v})); }
    case Shape::Int64: { std::int64_t v; std::memcpy(&v, valuePtr, sizeof v); return enter(new qx_CFNumber(theType, v)); }
    // A float widens to double without loss.
    case Shape::Float32: { float v; std::memcpy(&v, valuePtr, sizeof v); return enter(new qx_CFNumber(theType, double{v})); }
    case Shape::Float64: { double v; std::memcpy(&v, valuePtr, sizeof v); return enter(new qx_CFNumber(theType, v)); }
    case Shape::Invalid: break;
    }
    return nullptr;
}

CFNumberType CFNumberGetType(CFNumberRef number)
{
    return liveNumber(number, "CFNumberGetType")->type;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr)
{
    qx_CFNumber* n = liveNumber(number, "CFNumberGetValue");
    // The reference is checked before the fault; a failing call writes nothing.
    if (injectedFault("CFNumberGetValue") || valuePtr == nullptr)
        return false;
    const Shape shape = shapeOf(theType);
    if (shape == Shape::Float32 || shape == Shape::Float64) {
        const double v = n->isFloat ? n->real : static_cast<double>(n->integer);
        bool exact = n->isFloat || static_cast<double>(static_cast<std::int64_t>(v)) == v;
        if (shape == Shape::Float32) {
            const float f = static_cast<float>(v);
            std::memcpy(valuePtr, &f, sizeof f);
            // Float32 is exact only when the value survives narrowing, so 0.1 or 16777217 give
            // false; NaN is let through because it never compares equal to itself.
            return exact && (std::isnan(v) || static_cast<double>(f) == v);
        }
        std::memcpy(valuePtr, &v, sizeof v);
        return exact;
    }
    // An unknown type writes nothing.
    if (shape == Shape::Invalid)
        return false;
    std::int64_t value = n->integer;
    bool exact = true;
    if (n->isFloat) {
        // Out of range or not whole: the truncated value (0 when it has none) and false.
        const double v = n->real;
        // The bounds are -2^63 and 2^63, the range of int64; a NaN or any value outside it stores
        // 0.
        if (std::isnan(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0) {
            value = 0;
            exact = false;
        } else {
            // The cast truncates toward zero: 2.5 becomes 2 and -2.5 becomes -2, and both leave
            // exact false.
            value = static_cast<std::int64_t>(v);
            exact = static_cast<double>(value) == v;
        }
    }
    bool fits = false;
    switch (shape) {
    case Shape::Int8: fits = storeInteger<std::int8_t>(value, valuePtr); break;
    case Shape::Int16: fits = storeInteger<std::int16_t>(value, valuePtr); break;
    case Shape::Int32: fits = storeInteger<std::int32_t>(value, valuePtr); break;
    case Shape::Int64: fits = storeInteger<std::int64_t>(value, valuePtr); break;
    default: break;
    }
    // True only when both the float-to-integer step and the narrowing lose nothing: 2.0 into Int8
    // gives 2 and true, while 300.0 gives 44 and false.
    return fits && exact;
}

} // extern "C"
