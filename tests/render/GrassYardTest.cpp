// The yard's grass ground as the demo data lays it out, read through the
// engine on the program's own device: the invisible "grass" box the grid and
// the dust cover, and what a downward test finds under it (the lawn whose
// texture grows blades, the bank too steep for them, the bare dirt patch).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "tests/support/EngineStart.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace {

class GrassYard : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.Started()) << engine_.Error();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\yard.w"));
    }
    support::DataCopy data_{"grass_yard"};
    support::EngineOnDevice engine_{"grass yard", 160, 120};
};

TEST_F(GrassYard, TheGrassBoxIsAnUndrawnUnitCubeScaledOverTheLawnAndOutOfTheSegmentTest) {
    ObjectRecord* box = g_Engine.FindObjectByName("grass");
    ASSERT_NE(box, nullptr);
    const EMesh* mesh = box->Mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(box->dwFlags & 0x1u, 0u) << "not drawn";
    EXPECT_NE(box->dwFlags2 & EIntersectSegment::FLAG2_NO_COLLISION, 0u);
    EXPECT_EQ(box->vScale, math::Vec3(3072, 512, 3072));
    EXPECT_EQ(mesh->m_vBoxMin, math::Vec3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(mesh->m_vBoxMax, math::Vec3(0.5f, 0.5f, 0.5f));
}

struct Probe {
    const char* name;
    float x, z;
    const char* object; // what the downward test meets
    bool grows;         // its texture names the blade atlas
    float normalY;      // of the face met
};
std::ostream& operator<<(std::ostream& o, const Probe& p) {
    return o << p.name;
}

class GrassYardProbe : public GrassYard, public ::testing::WithParamInterface<Probe> {};

// From the top of the box, less 16, down twice its height: the grid's test.
TEST_P(GrassYardProbe, ADownwardTestFromTheBoxTopMeetsTheGroundItIsLaidFor) {
    const Probe& p = GetParam();
    const ObjectRecord* box = g_Engine.FindObjectByName("grass");
    ASSERT_NE(box, nullptr);
    const float top = box->vPosition.y + box->vScale.y * 0.5f - 16.0f;
    const math::Vec3 start(p.x, top, p.z), end(p.x, top - 2.0f * box->vScale.y, p.z);
    SegmentQuery q;
    q.pStart = &start;
    q.pEnd = &end;
    q.fCoarseDistance = 5000.0f;
    SegmentHit hit;
    ASSERT_TRUE(g_IntersectSegment.Test(q, &hit));
    ASSERT_NE(hit.hObject, nullptr);
    EXPECT_STREQ(hit.hObject->szName, p.object);
    EXPECT_NEAR(hit.vNormal.y, p.normalY, 1e-3f);
    const strtexture* t = g_Renderer.GetTexture(hit.dwTextureId);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pGrow != nullptr, p.grows) << t->szName;
    if (p.grows) {
        EXPECT_NE(std::strstr(t->pGrow->szName, "trawa.tga"), nullptr) << t->pGrow->szName;
    }
}

const float kCos50 = float(std::cos(50.0 * 3.14159265358979 / 180.0));

INSTANTIATE_TEST_SUITE_P(
    Ground, GrassYardProbe,
    ::testing::Values(Probe{"Lawn", 0, 1456, "yard_lawn", true, 1.0f},
                      Probe{"LawnNearTheNorthWall", -1400, 1980, "yard_lawn", true, 1.0f},
                      Probe{"SteepBank", -768, 1456, "yard_bank", true, kCos50},
                      Probe{"DirtPatch", 768, 1456, "yard_dirt", false, 1.0f},
                      Probe{"ConcreteSouthOfTheLawn", 0, 700, "yard_ground", false, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
