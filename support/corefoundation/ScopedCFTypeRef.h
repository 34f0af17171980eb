#pragma once
// Owns one CoreFoundation reference for the length of a scope. It adopts the
// reference a create or copy function returned (no extra retain) and
// releases it once on destruction.
#include <CoreFoundation/CoreFoundation.h>

#include <utility>

namespace qx::corefoundation::detail {

template <typename T>
class ScopedCFTypeRef {
public:
    explicit ScopedCFTypeRef(T ref = nullptr) noexcept : m_ref(ref) {}
    ~ScopedCFTypeRef()
    {
        if (m_ref != nullptr)
            CFRelease(m_ref);
    }

    ScopedCFTypeRef(const ScopedCFTypeRef&) = delete;
    ScopedCFTypeRef& operator=(const ScopedCFTypeRef&) = delete;
    // A move hands the reference over; the source is left empty.
    ScopedCFTypeRef(ScopedCFTypeRef&& other) noexcept : m_ref(std::exchange(other.m_ref, nullptr)) {}
    ScopedCFTypeRef& operator=(ScopedCFTypeRef&& other) noexcept
    {
        if (this != &other) {
            if (m_ref != nullptr)
                CFRelease(m_ref);
            m_ref = std::exchange(other.m_ref, nullptr);
        }
        return *this;
    }

    T get() const noexcept { return m_ref; }
    operator T() const noexcept { return m_ref; }
    explicit operator bool() const noexcept { return m_ref != nullptr; }

    // The held reference; null when empty.
    T m_ref;
};

} // namespace qx::corefoundation::detail
