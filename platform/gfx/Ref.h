// gfx::Ref<T>: a held reference to a reference-counted graphics object (a
// surface, texture, buffer or vertex declaration of platform/gfx). It
// releases what it holds when it is reset, replaced or destroyed; a copy
// takes a reference of its own, so two holders never release one reference
// twice.
//
// The device's Create and Get calls hand out a reference through a T**:
// pass put(), which releases what was held first. A T* taken from get()
// or by conversion is borrowed and valid while the holder keeps it.
#pragma once

#include <cstddef>
#include <utility>

namespace gfx {

template <typename T> class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // Takes over a reference the caller already holds.
    explicit Ref(T* p) : m_p(p) {}
    // A reference of its own to an object another holder keeps (what the
    // device's current-state getters hand out without counting).
    static Ref Share(T* p) {
        if (p) p->AddRef();
        return Ref(p);
    }
    Ref(const Ref& o) : m_p(o.m_p) {
        if (m_p) m_p->AddRef();
    }
    Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~Ref() { reset(); }

    T* get() const { return m_p; }
    operator T*() const { return m_p; }
    T* operator->() const { return m_p; }

    void reset() {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    T** put() {
        reset();
        return &m_p;
    }

  private:
    T* m_p = nullptr;
};

} // namespace gfx
