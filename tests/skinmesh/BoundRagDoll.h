// A ragdoll holding every named particle, bound, with allocation tracking on
// while it lives: the starting point of the tests that drive the solver's
// steps on hand-placed particles.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "app/Debug.h"
#include "skinmesh/RagDoll.h"
#include "tests/support/Restore.h"

class BoundRagDoll : public ::testing::Test {
  protected:
    // Adds every named particle, then `spares` (names no table uses), and
    // binds them.
    void Build(std::initializer_list<const char*> spares = {}) {
        g_bTrackAllocations = true;
        g_Debug.ClearAllocations();
        rd = std::make_unique<ECharacterRagDoll>();
        for (const char* name : ECharacterRagDoll::kNamedParticles)
            ASSERT_TRUE(rd->AddParticle(name, nullptr, false, 0.0f, nullptr));
        for (const char* name : spares)
            ASSERT_TRUE(rd->AddParticle(name, nullptr, false, 0.0f, nullptr));
        ASSERT_EQ(rd->BindParticles(), nullptr);
    }
    std::vector<math::Vec3> Positions() const {
        std::vector<math::Vec3> out;
        for (const ZParticle* p = rd->FirstParticle(); p; p = p->pNext)
            out.push_back(p->vPosition);
        return out;
    }

    support::Restore<bool> tracking{g_bTrackAllocations};
    std::unique_ptr<ECharacterRagDoll> rd;
};
