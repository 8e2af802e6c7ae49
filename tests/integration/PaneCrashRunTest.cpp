// The yard's window panes broken in this process on the real frame driver:
// the console's "Action" fires a pane's trigger, the pane gives way to its
// shards, which fly textured with the pane's glass, then lie on the ground
// (the pane whose crash collides) or sink through it (the other); after the
// crash's two seconds they are gone and the engine's pane flags are clear.
// A round or a blast breaks the yard's panes and the arena's.
//
// Each picture is drawn twice in the same state, with the crash drawn and
// without, so that the second is what the shards cover. A shard's colour is
// its texture's: the expected colours are those of the glass texture file.
//
// ZT_PANE_PICTURE=DIR saves the views as DIR/pane_*.bmp, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "platform/image/Image.h"
#include "render/Mesh.h"
#include "render/PaneCrashMgr.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"
#include "world/Engine.h"

namespace pane_crash_run_test {

namespace {

using math::Vec3;

constexpr int kVerticesPerShard = PaneShard::TRIANGLES * 3;
using support::Channels;
using support::Rgb;

// The colours of a texture file's texels: each channel's lowest and highest.
struct ColourRange {
    Rgb lo{255, 255, 255}, hi{0, 0, 0};
    bool Holds(const Rgb& c, int slack) const {
        return c.r >= lo.r - slack && c.r <= hi.r + slack && c.g >= lo.g - slack && c.g <= hi.g + slack &&
               c.b >= lo.b - slack && c.b <= hi.b + slack;
    }
};
ColourRange TextureColours(const std::filesystem::path& file) {
    image::Picture picture;
    std::string error;
    EXPECT_TRUE(image::LoadFile(file.string(), &picture, &error)) << error;
    ColourRange range;
    if (picture.surfaces.empty()) return range;
    const image::Image& img = picture.Surface(0, 0);
    for (uint32_t y = 0; y < img.height; ++y)
        for (uint32_t x = 0; x < img.width; ++x) {
            const Rgb c = Channels(img.At(x, y));
            range.lo = {std::min(range.lo.r, c.r), std::min(range.lo.g, c.g), std::min(range.lo.b, c.b)};
            range.hi = {std::max(range.hi.r, c.r), std::max(range.hi.g, c.g), std::max(range.hi.b, c.b)};
        }
    return range;
}

// The height of a shard's highest corner as it is drawn.
float HighestPoint(const PaneShard& s) {
    PaneVertex v[kVerticesPerShard];
    s.WriteVertices(v);
    float top = v[0].vPosition.y;
    for (const PaneVertex& p : v)
        top = std::max(top, p.vPosition.y);
    return top;
}

int Farthest(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class PaneCrashRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        DeviceWorldRun::SetUp();
        DrawPostprocess = false;
        HoldStill(true);
        g_Engine.m_fFrameTime = 0.0f;
    }
    static void StartWorldShown(const char* world) {
        ASSERT_TRUE(g_Engine.StartWorld(world));
        for (int i = 0; i < 400 && !g_Engine.m_bWorldShown; ++i)
            RunAt(kEye, kAt, 1);
        ASSERT_TRUE(g_Engine.m_bWorldShown);
    }
    void StartYard() {
        StartWorldShown("worlds\\yard.w");
        glass_ = TextureColours(dir_ / "textures" / "window_glass.dds");
    }
    static CPaneCrash* OnlyCrash() {
        CPaneCrash* found = nullptr;
        int n = 0;
        for (const auto& c : g_PaneCrashMgr.m_pSlots)
            if (c) {
                found = c.get();
                ++n;
            }
        EXPECT_LE(n, 1);
        return found;
    }
    // The frame as it stands, and again without the crashes drawn.
    static Pair WithAndWithoutShards() {
        Pair p;
        g_D3DMain.RenderFrame();
        p.with = ReadBack();
        std::vector<uint8_t> running;
        for (const auto& c : g_PaneCrashMgr.m_pSlots)
            if (c) {
                running.push_back(c->m_bRunning);
                c->m_bRunning = 0;
            }
        g_D3DMain.RenderFrame();
        p.without = ReadBack();
        size_t i = 0;
        for (const auto& c : g_PaneCrashMgr.m_pSlots)
            if (c) c->m_bRunning = running[i++];
        return p;
    }
    // The pixels the shards change, and how many of those are glass.
    struct Cover {
        int changed = 0, glass = 0;
    };
    Cover Covered(const Pair& p) const {
        Cover c;
        for (size_t i = 0; i < p.with.size(); ++i) {
            const Rgb a = Channels(p.with[i]), b = Channels(p.without[i]);
            if (Farthest(a, b) <= 2) continue;
            ++c.changed;
            if (glass_.Holds(a, 3)) ++c.glass;
        }
        return c;
    }
    // Frames of 1/30 s looking from the start's side.
    static void Run(int frames) {
        for (int i = 0; i < frames; ++i)
            RunAt(kEye, kAt, 1);
    }
    static void Save(const std::string& name) { SavePicture("ZT_PANE_PICTURE", "pane_" + name); }

    // From the south-west of the panes, a little above them, looking at the
    // ground between them.
    static constexpr Vec3 kEye{380, 200, -620};
    static constexpr Vec3 kAt{500, 60, -200};
    ColourRange glass_;
    support::Restore<bool> post_{DrawPostprocess};
};

struct PaneCase {
    const char* pane;
    bool collides;
};
std::ostream& operator<<(std::ostream& o, const PaneCase& c) {
    return o << c.pane;
}

class PaneCrashRunCases : public PaneCrashRun, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(PaneCrashRunCases, TheActionBreaksThePaneIntoShardsThatLandOrSinkAndGo) {
    const PaneCase& c = GetParam();
    StartYard();
    ObjectRecord* pane = Find(c.pane);
    ASSERT_TRUE(pane && pane->Mesh());
    const Vec3 middle = (pane->Mesh()->m_vWorldMin + pane->Mesh()->m_vWorldMax) * 0.5f;
    Run(2);
    const Rgb before = At(ReadBack(), middle);
    Save(std::string(c.pane) + "_whole");

    // The console's "Action" on the pane's trigger.
    g_Console.SetVariable("Action", (std::string(c.pane) + "_trigger").c_str(), false);
    EXPECT_EQ(Find(c.pane), nullptr) << "the pane gives way to its shards";
    CPaneCrash* crash = OnlyCrash();
    ASSERT_NE(crash, nullptr);
    EXPECT_EQ(crash->m_Shards.size(), 72u) << "two passes over a two-face quad";
    EXPECT_EQ(crash->m_Params.bNoCollision, c.collides ? 0 : 1);
    if (c.collides)
        EXPECT_GT(crash->m_dwNumTriangles, 0u) << "the ground and the frame around the pane";
    else
        EXPECT_EQ(crash->m_dwNumTriangles, 0u);
    const strtexture* texture = g_Renderer.GetTexture(crash->m_dwTextureId);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(std::string(texture->szName).find("window_glass"), std::string::npos) << texture->szName;

    // In flight: a third of a second on, glass where the shards are.
    Run(10);
    Pair p = WithAndWithoutShards();
    Save(std::string(c.pane) + "_flying");
    Cover flying = Covered(p);
    EXPECT_GT(flying.changed, 150);
    EXPECT_GE(flying.glass * 100, flying.changed * 95) << flying.glass << " of " << flying.changed;
    // Probed where shards face the eye: the middle of a front face.
    int probed = 0, glassy = 0;
    for (const PaneShard& s : crash->m_Shards) {
        PaneVertex v[24];
        s.WriteVertices(v);
        const Vec3 centre = (v[0].vPosition + v[1].vPosition + v[2].vPosition) / 3.0f;
        uint32_t x0, y0, x1, y1, x2, y2;
        if (!Project(v[0].vPosition, &x0, &y0) || !Project(v[1].vPosition, &x1, &y1) ||
            !Project(v[2].vPosition, &x2, &y2))
            continue;
        const float area = std::abs((float(x1) - float(x0)) * (float(y2) - float(y0)) -
                                    (float(x2) - float(x0)) * (float(y1) - float(y0))) *
                           0.5f;
        if (area < 24.0f) continue;
        ++probed;
        glassy += glass_.Holds(At(p.with, centre), 3) ? 1 : 0;
    }
    EXPECT_GT(probed, 5);
    EXPECT_GE(glassy * 100, probed * 90) << glassy << " of " << probed;
    // Where the pane stood, its glass is no longer whole: the view through
    // it is the background now, or a shard.
    EXPECT_GT(Farthest(At(p.without, middle), before), 6) << "the pane is gone";

    // A second and a half on: on the ground, or under it.
    Run(35);
    ASSERT_EQ(OnlyCrash(), crash) << "still within its two seconds";
    p = WithAndWithoutShards();
    Save(std::string(c.pane) + "_fallen");
    const Cover fallen = Covered(p);
    int below = 0, stopped = 0;
    for (const PaneShard& s : crash->m_Shards) {
        below += s.vPosition.y < -1.0f ? 1 : 0;
        stopped += s.bAlive ? 0 : 1;
    }
    if (c.collides) {
        EXPECT_EQ(below, 0) << "no shard falls through the ground";
        EXPECT_GT(stopped, 36) << "most have come to rest";
        EXPECT_GT(fallen.changed, 40);
        EXPECT_GE(fallen.glass * 100, fallen.changed * 95) << fallen.glass << " of " << fallen.changed;
    } else {
        // The fastest thrown upward are still on their way down.
        EXPECT_GT(below, 48) << "most have sunk through the ground";
        EXPECT_EQ(stopped, 0);
        // The ground hides every one wholly under it: drawn alone (the
        // others, those still above and those sunk only partly, moved far
        // down out of sight and the buffer refilled by a step of no time),
        // they change nothing.
        const std::vector<PaneShard> shards = crash->m_Shards;
        for (PaneShard& s : crash->m_Shards)
            if (HighestPoint(s) >= -1.0f) s.vPosition.y = -1.0e4f;
        crash->Step(0.0f);
        EXPECT_EQ(Covered(WithAndWithoutShards()).changed, 0) << "the ground hides them";
        crash->m_Shards = shards;
        crash->Step(0.0f);
    }
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&g_EngineSharedFlags)[CPaneCrashMgr::FLAG_BYTE_KIND1], 1);

    // Past the two seconds the crash goes, and with it the flags.
    Run(20);
    EXPECT_EQ(OnlyCrash(), nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&g_EngineSharedFlags)[CPaneCrashMgr::FLAG_BYTE_KIND0], 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&g_EngineSharedFlags)[CPaneCrashMgr::FLAG_BYTE_KIND1], 0);
    p = WithAndWithoutShards();
    EXPECT_EQ(Covered(p).changed, 0);
}

// A round of the MP fired at a pane, or a rocket's blast beside it, breaks
// it into its shards: the yard's two panes and the arena's.
struct BreakCase {
    const char* name;
    const char* world;
    const char* pane;
    bool blast;
};
std::ostream& operator<<(std::ostream& o, const BreakCase& c) {
    return o << c.name;
}

class PaneBreakRun : public PaneCrashRun, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(PaneBreakRun, ARoundOrABlastBreaksThePaneIntoShards) {
    const BreakCase& c = GetParam();
    const support::Restore<bool> update(UpdateObjects);
    StartWorldShown(c.world);
    ObjectRecord* pane = Find(c.pane);
    ASSERT_TRUE(pane && pane->Mesh());
    const Vec3 middle = (pane->Mesh()->m_vWorldMin + pane->Mesh()->m_vWorldMax) * 0.5f;
    // In front of the glass, on the side it faces (-z).
    const Vec3 front = middle + Vec3{0, 0, -200};
    ASSERT_EQ(OnlyCrash(), nullptr);
    if (c.blast) {
        // A blast's victims die when their countdown runs out, in the
        // objects' update.
        UpdateObjects = true;
        g_Engine.ApplyExplosion(front + Vec3{0, 0, 100}, 2.0f);
    } else {
        orientation o;
        o.SetDirection(Vec3{0, 0, 1});
        const ItemDescription* mp = g_ItemMgr.FindDescription("MP");
        ASSERT_NE(mp, nullptr);
        g_WeaponMgr.FireBullet(mp, front, o, g_Player.m_hObject, 0, 1.0f);
    }
    // A blast's victim 150 away dies 0.57 s later.
    RunAt(front, middle, 25);
    CPaneCrash* crash = OnlyCrash();
    ASSERT_NE(crash, nullptr) << "the pane did not break";
    EXPECT_EQ(Find(c.pane), nullptr) << "the pane gives way to its shards";
    EXPECT_EQ(crash->m_Shards.size(), 72u) << "two passes over a two-face quad";
    const strtexture* texture = g_Renderer.GetTexture(crash->m_dwTextureId);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(std::string(texture->szName).find("window_glass"), std::string::npos) << texture->szName;
    SavePicture("ZT_PANE_PICTURE", std::string("pane_") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Worlds, PaneBreakRun,
                         ::testing::Values(BreakCase{"YardShot", "worlds\\yard.w", "yard_pane_a", false},
                                           BreakCase{"YardBlast", "worlds\\yard.w", "yard_pane_b", true},
                                           BreakCase{"ArenaShot", "worlds\\arena.w", "arena_pane", false},
                                           BreakCase{"ArenaBlast", "worlds\\arena.w", "arena_pane", true}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Yard, PaneCrashRunCases,
                         ::testing::Values(PaneCase{"yard_pane_a", true}, PaneCase{"yard_pane_b", false}),
                         [](const auto& info) { return std::string(info.param.pane); });

} // namespace

} // namespace pane_crash_run_test
