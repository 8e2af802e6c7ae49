// The independent side of the skinning checks: random bone matrices (GLM,
// column vectors) and the influences a skin gives each vertex as the file
// wrote them.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/mesh/SkinInfo.h"

// One matrix per bone near the identity: a random linear part and move.
inline std::vector<glm::mat4> RandomBoneMatrices(uint32_t bones, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> r(-1.0f, 1.0f);
    std::vector<glm::mat4> out(bones);
    for (glm::mat4& m : out) {
        m = glm::mat4(1.0f);
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                m[c][row] += 0.5f * r(rng);
        m[3] = glm::vec4(r(rng), r(rng), r(rng), 1.0f);
    }
    return out;
}

// Per vertex, its (bone, weight) influences in bone order.
inline std::vector<std::vector<std::pair<uint32_t, float>>> FileInfluences(const mesh::SkinInfo& skin) {
    std::vector<std::vector<std::pair<uint32_t, float>>> out(skin.GetNumVertices());
    for (uint32_t b = 0; b < skin.GetNumBones(); ++b) {
        const uint32_t n = skin.GetNumBoneInfluences(b);
        std::vector<uint32_t> v(n);
        std::vector<float> w(n);
        skin.GetBoneInfluence(b, v.data(), w.data());
        for (uint32_t i = 0; i < n; ++i)
            out[v[i]].emplace_back(b, w[i]);
    }
    return out;
}
