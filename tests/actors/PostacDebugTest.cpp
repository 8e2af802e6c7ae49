// The characters' route lines on the headless device: one line list for a
// character's points and one for its nodes (none for a single node), the
// buffer counted and given back under one tag, lighting off while they draw
// and restored, nothing with DrawCharacterPaths off or while a loading save
// is before its step 400. Each drawn character's text in the text states,
// also after the arrows of the character before it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "app/Debug.h"
#include "app/ERect.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/Orientation.h"
#include "app/TTFont.h"
#include "render/ViewLines.h"
#include "tests/render/PassFixture.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"

namespace {

using math::Vec3;

bool g_loading = false;

class PostacDebugDraw : public PassTest {
  protected:
    void SetUp() override {
        PassTest::SetUp();
        ASSERT_NE(d_.dev, nullptr);
        DrawThroughCountingDevice();
        DrawCharacterPaths = true;
        DebugCharacters = false;
        g_bTrackAllocations = true;
        g_Debug.ClearAllocations();
        hooks_ = actorhooks::Installed();
        actorhooks::Hooks h = hooks_;
        h.LoadingBeforeStep = [](uint32_t step) { return g_loading && step == 400; };
        actorhooks::Install(h);
        g_loading = false;
        mgr_ = std::make_unique<PostacMgr>();
        for (int i = 0; i < 3; ++i)
            nodes_[i].vRealPosition = Vec3(96.0f * float(i), 0, 500);
    }
    void TearDown() override {
        actorhooks::Install(hooks_);
        mgr_.reset();
        g_Renderer.StopPassRecording();
        g_Debug.ClearAllocations();
        PassTest::TearDown();
    }
    // A character with the nodes and points given.
    strpostac& Character(int slot, uint32_t nodes, uint32_t points) {
        strpostac& p = mgr_->m_Postacie[slot];
        p.bUsed = true;
        for (uint32_t i = 0; i < nodes; ++i)
            p.pPathPlaces[i] = &nodes_[i];
        p.dwNumPathPlaces = nodes;
        for (uint32_t i = 0; i < points; ++i)
            p.vPathPoints[i] = Vec3(float(i) * 10.0f, 0, 0);
        p.dwNumPathPoints = points;
        return p;
    }
    std::vector<uint32_t> Draws() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < g_Renderer.PassRecordCount(); ++i)
            if (std::string(g_Renderer.GetPassRecord(i).szName) == "pathpoints VB")
                out.push_back(g_Renderer.GetPassRecord(i).dwCall);
        return out;
    }
    void Draw() {
        device_->Forget();
        g_Renderer.StartPassRecording();
        mgr_->DrawDebug();
    }

    std::unique_ptr<PostacMgr> mgr_;
    strPlace nodes_[3];
    actorhooks::Hooks hooks_;
    support::Restore<bool, bool, bool> options_{DrawCharacterPaths, DebugCharacters, g_bTrackAllocations};
};

TEST_F(PostacDebugDraw, PointsAndNodesAreALineListEachAndOneNodeDrawsNoNodeLines) {
    Character(0, 1, 5); // one node: its points only
    Character(7, 3, 2);
    g_pD3DInterface->SetRenderState(gfx::RenderState::Lighting, 1);
    Draw();
    // Slot 0: 4 lines along 5 points; slot 7: 1 line along 2 points, then
    // 2 lines along 3 nodes.
    EXPECT_EQ(Draws(), (std::vector<uint32_t>{8, 2, 4}));
    ASSERT_EQ(device_->plainDraws.size(), 3u);
    EXPECT_EQ(device_->plainDraws[0].primitives, 4u);
    EXPECT_EQ(device_->plainDraws[2].primitives, 2u);
    EXPECT_EQ(device_->plainDraws[0].stage0, nullptr);
    ASSERT_GE(device_->states.size(), 2u);
    EXPECT_EQ(device_->states.front().state, gfx::RenderState::Lighting);
    EXPECT_EQ(device_->states.front().value, 0u);
    uint32_t lighting = 0;
    d_.dev->GetRenderState(gfx::RenderState::Lighting, &lighting);
    EXPECT_EQ(lighting, 1u) << "given back";
    EXPECT_EQ(g_Debug.GetAllocationCount("pathpoints VB"), 0u) << "each buffer given back under its own tag";
    EXPECT_EQ(g_Debug.GetAllocationCount("PathPointsVB"), 0u);
}

TEST_F(PostacDebugDraw, NothingWithThePathsOffWhileLoadingOrForARefusedBuffer) {
    Character(0, 3, 5);
    DrawCharacterPaths = false;
    DebugCharacters = true; // the text needs drawn models: none here
    Draw();
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(device_->plainDraws.empty());
    for (const auto& state : device_->states)
        EXPECT_NE(state.state, gfx::RenderState::Lighting) << "lighting untouched";
    DebugCharacters = false;

    DrawCharacterPaths = true;
    g_loading = true;
    Draw();
    EXPECT_TRUE(device_->plainDraws.empty()) << "a loading save before its step 400";
    g_loading = false;

    device_->failVertexBuffers = true;
    Draw();
    EXPECT_TRUE(device_->plainDraws.empty());
    EXPECT_EQ(g_Debug.GetAllocationCount("pathpoints VB"), 0u);
    device_->failVertexBuffers = false;
    Draw();
    EXPECT_EQ(Draws(), (std::vector<uint32_t>{8, 4}));
}

// Two drawn characters in front of the camera, each with an aim point, so
// that each text block is followed by an arrow.
class PostacDebugText : public PostacDebugDraw {
  protected:
    void SetUp() override {
        PostacDebugDraw::SetUp();
        DrawCharacterPaths = false;
        DebugCharacters = true;
        g_TTFont.Create();
        g_Font.EnsureFonts();
        ASSERT_GT(g_Font.NumSlots(), 0u);
        g_ViewLines.Create();
        orientation o;
        o.SetDirection({0, 0, 1});
        g_Camera.SetPosition({0, 0, 0});
        g_Camera.SetOrientation(o);
        g_Camera.SetProjection();
        g_Camera.UpdateViewMatrix();
        std::snprintf(phase_.name, sizeof phase_.name, "stoi");
        for (int slot = 0; slot < 2; ++slot) {
            const Vec3 at{float(slot) * 100.0f - 50.0f, -60.0f, 400.0f};
            strpostac& p = mgr_->m_Postacie[slot];
            p.bUsed = true;
            std::snprintf(p.szName, sizeof p.szName, "character_%d", slot);
            p.pDsc = &dsc_;
            p.pFaza = &phase_;
            p.vPosition = at;
            p.hObjects[0] = Make(OT_SKINMESH, at);
            ASSERT_TRUE(p.hObjects[0] && p.hObjects[0]->SkinMesh());
            p.hObjects[0]->dwFlags |= 1; // drawn this frame
            p.bMuzzleFound = true;
            p.vMuzzle = at + Vec3(0, 50, 0);
            p.vTargetPosition = at + Vec3(0, 50, -100);
        }
    }
    void TearDown() override {
        g_ViewLines.Release();
        g_Font.Release();
        g_TTFont.Release();
        PostacDebugDraw::TearDown();
    }
    // The vertex formats of the text lines drawn (one draw a line, from user
    // memory) and the number of arrows.
    struct Seen {
        std::vector<uint32_t> formats;
        uint32_t arrows = 0;
    };
    Seen Drawn() const {
        Seen out;
        const gfx::BaseTexture* font = g_Font.GetSlot(0).pTexture.get();
        for (const auto& draw : device_->userMemoryDraws)
            if (draw.stage0 == font) out.formats.push_back(draw.fvf);
        for (const auto& draw : device_->plainDraws)
            if (!draw.stage0 && draw.primitives == 3) ++out.arrows;
        return out;
    }
    strPostacDsc dsc_;
    strFaza phase_;
};

TEST_F(PostacDebugText, EveryTextLineDrawsInTheTextFormatAfterTheArrowsBeforeIt) {
    Draw();
    // Name, phase and animation of each, with an arrow after each block.
    const auto drawn = Drawn();
    EXPECT_EQ(drawn.formats, std::vector<uint32_t>(6, SCREEN_FVF));
    EXPECT_EQ(drawn.arrows, 2u);
}

// One character's state and the lines and arrows it draws.
struct TextCase {
    const char* name;
    void (*set)(strpostac&, strFaza&);
    uint32_t lines, arrows;
};
std::ostream& operator<<(std::ostream& os, const TextCase& c) {
    return os << c.name;
}

class PostacDebugTextLines : public PostacDebugText, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PostacDebugTextLines, EachLineOnlyWhenItApplies) {
    mgr_->m_Postacie[1].bUsed = false;
    GetParam().set(mgr_->m_Postacie[0], phase_);
    Draw();
    const auto drawn = Drawn();
    EXPECT_EQ(drawn.formats, std::vector<uint32_t>(GetParam().lines, SCREEN_FVF));
    EXPECT_EQ(drawn.arrows, GetParam().arrows);
}

// Name, phase and animation are always there; the aim arrow follows a block
// with a phase.
INSTANTIATE_TEST_SUITE_P(
    States, PostacDebugTextLines,
    ::testing::Values(TextCase{"plain", [](strpostac&, strFaza&) {}, 3, 1},
                      TextCase{"no_phase", [](strpostac& p, strFaza&) { p.pFaza = nullptr; }, 2, 0},
                      TextCase{"standing_bot", [](strpostac&, strFaza& f) { f.bot = 1; }, 5, 1},
                      TextCase{"walking_bot",
                               [](strpostac& p, strFaza& f) {
                                   f.bot = 1;
                                   p.bWalkingPath = 1;
                               },
                               4, 1},
                      TextCase{"suspended_reloading",
                               [](strpostac& p, strFaza&) {
                                   p.bSuspended = 1;
                                   p.bReloading = 1;
                               },
                               5, 1},
                      // Stick state, "NO stick marker!" and the wrong side.
                      TextCase{"stick_wrong_side",
                               [](strpostac& p, strFaza& f) {
                                   f.bot = 1;
                                   p.bStick = 1;
                                   p.bStickGraczZeZlejStrony = 1;
                               },
                               7, 1},
                      TextCase{"wrong_side_out_of_stick",
                               [](strpostac& p, strFaza&) { p.bStickGraczZeZlejStrony = 1; }, 3, 1},
                      TextCase{"dead", [](strpostac& p, strFaza&) { p.bDead = 1; }, 0, 0},
                      TextCase{"not_drawn", [](strpostac& p, strFaza&) { p.hObjects[0]->dwFlags &= ~1u; }, 0,
                               0},
                      TextCase{"behind_the_eye",
                               [](strpostac& p, strFaza&) {
                                   SetObjectPosition(p.hObjects[0], {0, 0, -400});
                                   p.vPosition = {0, 0, -400};
                               },
                               0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
