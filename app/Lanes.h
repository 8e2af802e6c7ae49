// Four floats (or four lane masks) in one register, for the branch-free
// box and cull tests of geometry, collision and the segment test. The
// comparison operators of these types give masks of all ones or zeros.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lanes {

using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int32_t __attribute__((vector_size(16)));

inline Float4 Splat(float f) {
    return Float4{f, f, f, f};
}

// a where the mask is set, else b.
inline Float4 Select(Mask4 mask, Float4 a, Float4 b) {
    return (Float4)(((Mask4)a & mask) | ((Mask4)b & ~mask));
}

// The correctly rounded square root of each lane, as std::sqrt gives it.
inline Float4 Sqrt(Float4 f) {
#if defined(__SSE2__)
    return Float4(_mm_sqrt_ps(__m128(f)));
#else
    return Float4{std::sqrt(f[0]), std::sqrt(f[1]), std::sqrt(f[2]), std::sqrt(f[3])};
#endif
}

// One bit per lane that is set, lane 0 lowest.
inline uint32_t LaneBits(Mask4 m) {
#if defined(__SSE2__)
    return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(__m128i(m))));
#else
    return uint32_t(m[0] & 1) | uint32_t(m[1] & 2) | uint32_t(m[2] & 4) | uint32_t(m[3] & 8);
#endif
}

} // namespace lanes
