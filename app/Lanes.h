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

// The sine and cosine of each lane, within a few units in the last place
// of std::sin and std::cos for angles of a few turns: the angle less its
// nearest multiple of pi/2 (taken off in three parts, so the remainder
// keeps its bits), a polynomial for each on -pi/4..pi/4, and the quadrant
// picking which is which and its sign.
inline void SinCos(Float4 x, Float4* sine, Float4* cosine) {
    using Int4 = int32_t __attribute__((vector_size(16)));
    const Float4 half = Splat(0.5f);
    const Float4 q = x * Splat(0.636619772f); // 2 / pi
    // Rounded to the nearest: the conversion truncates towards zero.
    const Int4 quadrant = __builtin_convertvector(q + Select(q < Splat(0.0f), -half, half), Int4);
    const Float4 k = __builtin_convertvector(quadrant, Float4);
    const Float4 r = ((x - k * Splat(1.5703125f)) - k * Splat(4.83751296997e-4f)) - k * Splat(7.54978995e-8f);
    const Float4 z = r * r;
    const Float4 s =
        ((Splat(-1.9515295891e-4f) * z + Splat(8.3321608736e-3f)) * z - Splat(1.6666654611e-1f)) * z * r + r;
    const Float4 c = ((Splat(2.443315711809948e-5f) * z - Splat(1.388731625493765e-3f)) * z +
                      Splat(4.166664568298827e-2f)) *
                         z * z -
                     half * z + Splat(1.0f);
    const Mask4 swap = (quadrant & 1) != 0;
    const Mask4 negateSine = (quadrant & 2) != 0;
    const Mask4 negateCosine = ((quadrant + 1) & 2) != 0;
    const Float4 sn = Select(swap, c, s), cs = Select(swap, s, c);
    *sine = Select(negateSine, -sn, sn);
    *cosine = Select(negateCosine, -cs, cs);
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
