// The oracle of the animation tests: a skinned character's poses composed
// in GLM straight from an animation's keys (the keys around a time blended
// linearly and by the shorter-arc slerp, scale, rotation and translation
// made one matrix, each node's world its parent's times its local).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/math/Types.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAnimation.h"

namespace keyposes {

inline glm::vec3 G(const math::Vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::quat G(const math::Quat& q) {
    return glm::quat(q.w, q.x, q.y, q.z);
}
inline glm::mat4 G(const math::Matrix& m) {
    return glm::make_mat4(&m.m[0][0]); // row vectors: the same memory is GLM's column form
}

// Each coordinate within the tolerance.
inline bool Near(const glm::vec3& a, const glm::vec3& b, float tolerance) {
    return glm::all(glm::lessThanEqual(glm::abs(a - b), glm::vec3(tolerance)));
}

// The rotation parts of two matrices agree, entry by entry.
inline bool NearRotation(const glm::mat4& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (std::fabs(a[c][r] - b[c][r]) > tolerance) return false;
    return true;
}

// One key kind at key time T: the keys around T blended (the earlier of
// equal times; the first key before the first time, the last past the last).
template <class V, class Mix>
auto KeyAt(const float* k, const V* keys, uint32_t n, float T, Mix mix) -> decltype(G(keys[0])) {
    if (T <= k[0]) return G(keys[0]);
    if (T >= k[n - 1]) return G(keys[n - 1]);
    const uint32_t g1 = uint32_t(std::upper_bound(k, k + n, T) - k);
    const uint32_t g = g1 - 1;
    return mix(G(keys[g]), G(keys[g1]), (T - k[g]) / (k[g1] - k[g]));
}

struct Pose {
    glm::vec3 t{0.0f};
    glm::quat r{1, 0, 0, 0};
    glm::vec3 s{1.0f};
    glm::mat4 Matrix() const {
        return glm::translate(glm::mat4(1), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1), s);
    }
};

// The track of that node name in the animation, or null.
inline const tNodeAnim* TrackOf(const strSkinMeshAnimation& anim, const char* node) {
    for (uint32_t i = 0; i < anim.dwNumTracks; ++i)
        if (std::strcmp(anim.pTracks[i].szName, node) == 0) return &anim.pTracks[i];
    return nullptr;
}

// The pose the keys give a node at a channel's time (looping or clamped);
// the identity pose for a node the animation does not key.
inline Pose KeysPose(const strSkinMeshAnimation& anim, const char* node, double time, bool loop) {
    const double D = anim.dDuration;
    const double local = loop ? time - std::trunc(time / D) * D : std::min(time, D);
    const float T = float(local * anim.dKeyTimeScale);
    Pose p;
    const tNodeAnim* t = TrackOf(anim, node);
    if (!t) return p;
    auto lerp = [](const glm::vec3& a, const glm::vec3& b, float u) { return glm::mix(a, b, u); };
    auto slerp = [](const glm::quat& a, glm::quat b, float u) {
        if (glm::dot(a, b) < 0.0f) b = -b; // the shorter arc
        return glm::slerp(a, b, u);
    };
    if (t->nT) p.t = KeyAt(t->fTimeTranslation, t->vTranslation, t->nT, T, lerp);
    if (t->nR) p.r = KeyAt(t->fTimeRotation, t->qRotation, t->nR, T, slerp);
    if (t->nS) p.s = KeyAt(t->fTimeScale, t->vScale, t->nS, T, lerp);
    return p;
}

// Every node's world matrix composed in GLM from the locals `local` gives
// each node, placed by the instance's world matrix.
inline std::vector<glm::mat4> ComposeMatrices(const ESkinMesh& skin,
                                              const std::function<glm::mat4(uint32_t)>& local) {
    const glm::mat4 world = glm::translate(glm::mat4(1), G(skin.GetPosition())) *
                            glm::mat4_cast(G(skin.GetOrientation().quaternion)) *
                            glm::scale(glm::mat4(1), G(skin.GetScale()));
    std::vector<glm::mat4> w(skin.m_iNumNodes);
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        const int32_t parent = skin.m_pNodes[i].iParentIdx;
        w[i] = (parent < 0 ? world : w[parent]) * local(i);
    }
    return w;
}

// Their positions.
inline std::vector<glm::vec3> Compose(const ESkinMesh& skin,
                                      const std::function<glm::mat4(uint32_t)>& local) {
    const std::vector<glm::mat4> w = ComposeMatrices(skin, local);
    std::vector<glm::vec3> out(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        out[i] = glm::vec3(w[i][3]);
    return out;
}

} // namespace keyposes
