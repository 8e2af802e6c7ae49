// The rigid-body solvers' vector steps on the double[3] and row-major
// double[9] fields of their records (whose layout is pinned), worked out by
// math::Vec3d: one home for the joints and the simulation.
#pragma once

#include <cstring>

#include "platform/math/Math.h"

namespace rbvec {

inline double Dot(const double* a, const double* b) {
    return math::Vec3dDot(math::Vec3dLoad(a), math::Vec3dLoad(b));
}
// out may be a or b.
inline void Cross(const double* a, const double* b, double* out) {
    math::Vec3dStore(math::Vec3dCross(math::Vec3dLoad(a), math::Vec3dLoad(b)), out);
}
inline double Length(const double* a) {
    return math::Vec3dLength(math::Vec3dLoad(a));
}
// a / |a| component by component; a zero vector stays as it is.
inline void Normalise(double* a) {
    const double len = Length(a);
    if (len == 0.0) return;
    for (int k = 0; k < 3; ++k)
        a[k] /= len;
}
// m v for a row-major 3 x 3 matrix; out may be v.
inline void MulVec3(const double* m, const double* v, double* out) {
    const math::Vec3d r = math::Vec3dLoad(v);
    const math::Vec3d rows[3] = {math::Vec3dLoad(m), math::Vec3dLoad(m + 3), math::Vec3dLoad(m + 6)};
    math::Vec3dStore({math::Vec3dDot(rows[0], r), math::Vec3dDot(rows[1], r), math::Vec3dDot(rows[2], r)},
                     out);
}
inline void Copy(const double* from, double* to) {
    std::memcpy(to, from, 3 * sizeof(double));
}
// std::fmin and std::fmax to the bit (of two zeros the second; the other
// number where one is NaN) without the library call: every step of every
// body takes several for its boxes.
template <class T> T Lower(T a, T b) {
    return a < b || b != b ? a : b;
}
template <class T> T Upper(T a, T b) {
    return a > b || b != b ? a : b;
}

} // namespace rbvec
