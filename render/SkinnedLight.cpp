/*
 * Derives the directions the skinned lit passes light from, taken from the camera's forward and
 * right vectors: a back light, and three ambient directions spread around the view. It also picks
 * the rim (fresnel) coefficient from an object's flags.
 */
#include "render/SkinnedLight.h"

#include "app/Orientation.h"
#include "platform/math/Math.h"
#include "world/EngineObjectFlags.h"

namespace litpass {

namespace {
constexpr math::Vec3 kWorldUp{0.0f, 1.0f, 0.0f};
using math::kPi;
} // namespace

math::Vec4 BackLightDirection(const math::Vec3& forward, const math::Vec3& right) {
    orientation o;
    o.InitDirection(forward);
    o.Rotate(right, 1.15f * kPi);
    o.Rotate(kWorldUp, 1.25f * kPi);
    // The rotated forward is negated and given w 0, so the result is a pure direction vector.
    return math::Vec4{-o.forward.x, -o.forward.y, -o.forward.z, 0.0f};
}

void AmbientDirections(const math::Vec3& forward, math::Vec4 out[3]) {
    float length = math::Vec3Length(forward);
    // A zero forward would divide by zero; with length 1 it passes through unchanged.
    if (length == 0.0f) length = 1.0f;
    orientation o;
    o.InitDirection(math::Vec3{forward.x / length, forward.y / length, forward.z / length});
    o.Rotate(o.right, 0.2f * kPi);
    orientation a = o, b = o;
    a.Rotate(kWorldUp, 0.55f * kPi);
    b.Rotate(kWorldUp, -0.55f * kPi);
    const orientation* turned[3] = {&o, &a, &b};
    for (int i = 0; i < 3; ++i)
        out[i] = math::Vec4{turned[i]->forward.x, turned[i]->forward.y, turned[i]->forward.z, 0.0f};
}

float FresnelCoef(Rim variant, uint32_t flags, uint32_t kindFlags) {
    if (flags & objflags::kFlagNoFresnel) return 0.0f;
    // The sky-light rim gives 0.8 unless the kind flags equal kKindNoFresnel exactly. Other
    // variants give 1, and kFlagNoFresnel zeroes every variant.
    if (variant == Rim::SkyLight) return kindFlags == objflags::kKindNoFresnel ? 0.0f : 0.8f;
    return 1.0f;
}

} // namespace litpass
