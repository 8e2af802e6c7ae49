// The timed events of a running cut-scene on the demo's guide and test
// character: when each falls due, what stays pending with its line, the
// shots' tracers, the kills' rag-dolls, effects, voices, subtitles,
// attachments and carried meshes, and the bullets that hit an actor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Records.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/story/CutScene.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/Renderer.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "tests/sound/SoundTestUtil.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/EngineStart.h"
#include "tests/support/FxInstances.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace cutevents {

// Key names of the two weapon descriptions SetUp creates and TearDown unlinks; the bron0 and bron2
// lines of Scene name them by the same literal text, so a rename has to touch both places.
constexpr const char* kGun = "cut_test_gun";
constexpr const char* kShotgun = "cut_test_shotgun";
// The wave SetUp writes into the data copy before any scene loads, so a voice line naming it can
// be opened.
constexpr const char* kVoice = "sounds\\cut_test_voice.wav";
// The name Lantern() gives its light object; the mesh and attach lines of the scripts look the
// object up by this name.
constexpr const char* kLantern = "cut_test_lantern";

// Actors 0 and 1 are the test character (0 with the pistol, 2 with the
// shotgun), 3 a plain mesh; the guide is the gate's, standing still.
std::string Scene(const std::string& events) {
    // One scene "ev": phase p lasts 1 s and hands on to phase q, which lasts 100 s. The test's
    // event lines go into p only, so ten frames of 0.1 s always bring the scene into q. Actor2
    // shares socket a1 with actor1, and actor3 gets the animation "x".
    return "scene ev\nmodel models\\cut\\gate_guide\\gate_guide.x\n"
           "actor0 models\\manekin\\manekin.x\nactor1 models\\manekin\\manekin.x\n"
           "actor2 models\\manekin\\manekin.x\nactor3 prefabs\\props\\crate_offset.x\n"
           "bron0 cut_test_gun\nbron2 cut_test_shotgun\nfirst_phase p\n"
           "phase p\nsocket_camera cam\nanim_actor0 stoi_DEFAULT\nsocket_actor0 a0\n"
           "anim_actor1 stoi_DEFAULT\nsocket_actor1 a1\nanim_actor2 stoi_DEFAULT\nsocket_actor2 a1\n"
           "anim_actor3 x\nsocket_actor3 a0\ntime 1\nnext_phase q\n" +
           events + "phase q\nsocket_camera cam\ntime 100\n";
}

class CutSceneEvents : public ::testing::Test {
  protected:
    // With frames of 0.1 s, an event's time maps onto a frame count. For example, an event at 0.25
    // s is still waiting after two Updates (0.2 s) and has fired after the third (0.3 s).
    void SetUp() override {
        g_Engine.m_fFrameTime = 0.1f;
        g_Engine.m_bQuit = 0;
        PlayerDead = MissionFailed = 0;
        // Written before Start reads the scripts, so the voice lines find a real wave in this
        // test's data copy.
        soundtest::WriteFile(data_.Dir() / "sounds" / "cut_test_voice.wav", soundtest::Wave16(1, 44100 * 5));
        // The key is appended so the keys already in the file stay. The file is reloaded on the
        // next line, which makes "cut_test_line" resolve to "Open it!" for the subtitle cases.
        std::ofstream(data_.Dir() / "scripts" / "text_keys.txt", std::ios::app)
            << "\n>cut_test_line Open it!\n";
        g_TextMgr.Load();
        g_FxMgr.LoadAll(); // a world's open reads them
        // The pistol gets exactly one enemy shot sound, one muzzle effect and bright bullets: the
        // three things the pistol-shot test checks for. The muzzle effect is found by name, so the
        // effects must already be loaded.
        ItemDescription* gun = g_ItemMgr.NewDescription(kGun);
        CopyCut(gun->ShootSoundEnemy.szNames[0], "sounds\\explosion.wav");
        gun->ShootSoundEnemy.dwCount = 1;
        gun->EnemyShootFx.pFx[0] = g_FxMgr.FindDescription("muzzle_glock");
        gun->EnemyShootFx.dwCount = 1;
        gun->bBrightBullet = 1;
        // The shotgun only carries the shotgun flag. It has no shot sound, no muzzle effect and no
        // hit effect of its own.
        g_ItemMgr.NewDescription(kShotgun)->bShotgun = 1;
        // A fresh mark for each test, counted by a static shared across the whole run, so Count
        // only sees lines printed since this test began.
        mark_ = "-- cut-scene events " + std::to_string(++marks_) + " --";
        g_Console.Print(mark_.c_str());
    }
    void TearDown() override {
        // The scene is ended before its records are freed, so no running scene is left pointing at
        // freed phases.
        g_CutScene.EndScene(false);
        g_CutScene.FreeRecords();
        // Only this test's weapons go: the loaded ones are held elsewhere.
        for (ItemDescription* d = g_ItemMgr.m_pDescriptions;
             d && (std::strcmp(d->szKeyName, kGun) == 0 || std::strcmp(d->szKeyName, kShotgun) == 0);
             d = g_ItemMgr.m_pDescriptions) {
            // Unlinking from the head and clearing the new head's back link keeps the list
            // walkable for the next test.
            g_ItemMgr.m_pDescriptions = d->pNext;
            if (d->pNext) d->pNext->pPrev = nullptr;
            delete d;
        }
        // Live effects go before the descriptions they were made from.
        g_FxMgr.KillAll();
        g_FxMgr.ClearDescriptions();
        // Deleted only when the test called Lantern(); the next test starts with a null pointer
        // again.
        if (lantern_) g_Engine.DeleteObject(lantern_);
        g_TextMgr.Clear();
    }
    // The script is written in binary mode so its "\n" line ends reach the parser unchanged. Each
    // ASSERT here only leaves Start, not the test, so callers carry on after a failed start.
    void Start(const std::string& events) {
        std::ofstream(data_.Dir() / "scripts" / "cutscenes" / "ev.txt", std::ios::binary) << Scene(events);
        g_CutScene.LoadScripts();
        g_CutScene.StartScene("ev");
        ASSERT_TRUE(g_CutScene.IsRunning());
        ASSERT_NE(g_CutScene.m_hGuide, nullptr);
    }
    // Stops early once the scene ends, so Update is never called on a stopped scene.
    static void Frames(int n) {
        for (int i = 0; i < n && g_CutScene.IsRunning(); ++i)
            g_CutScene.Update();
    }
    // Dereferences the current phase without a check, so it must only be used while a phase is
    // set.
    static strphase& Phase() { return *g_CutScene.m_pCurrentPhase; }
    // Counts console lines printed since this test's mark that match the whole line exactly.
    int Count(const std::string& line) const {
        const auto lines = support::LinesSince(mark_.c_str());
        return int(std::count(lines.begin(), lines.end(), line));
    }
    // A world object to carry about, at a known place.
    ObjectRecord* Lantern() {
        // Parameters zeroed except the type, so the new object is a plain light with defaults.
        AddObjectParams params{};
        params.dwType = OT_LIGHT;
        lantern_ = g_Engine.AddObject(params);
        SetObjectName(lantern_, kLantern);
        SetObjectPosition(lantern_, math::Vec3{7, 8, 9});
        return lantern_;
    }
    // A socket that cannot be read records a failing expectation naming that socket. A null
    // orientation pointer is allowed when only the place is wanted.
    static math::Vec3 Socket(ObjectRecord* h, const char* socket, orientation* o = nullptr) {
        math::Vec3 at;
        orientation unused;
        EXPECT_TRUE(ReadObjectSocket(h, socket, &at, o ? o : &unused)) << socket;
        return at;
    }
    // The first sound made from a file whose name holds `part`.
    static const strSound* SoundOf(const char* part) {
        // Case-insensitive substring match; the first hit in the sound manager's list order wins.
        for (const strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            if (ContainsNoCase(s->szName, part)) return s;
        return nullptr;
    }
    // The streaks an actor fired, in slot order.
    static std::vector<FxInstance*> Tracers(ObjectRecord* actor) {
        std::vector<FxInstance*> out;
        // The loop starts at slot 1 because slot 0 is the dummy instance, which another test
        // treats as never live. Only in-use streaks owned by the actor are kept.
        for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i) {
            FxInstance* fx = g_FxMgr.Instance(i);
            if (fx->bInUse && fx->dwType == FX_STREAK && g_FxMgr.Cold(*fx).hOwner == actor) out.push_back(fx);
        }
        return out;
    }

    // The data copy under "cutevents" is the directory SetUp and Start write the voice, text keys
    // and scene script into.
    support::DataCopy data_{"cutevents"};
    support::EngineWithoutDevice engine_{audio::Backend::Silent};
    // Holds the six globals named here and puts them back after the test, since SetUp and the
    // scenes overwrite them.
    support::Restore<float, uint8_t, uint8_t, uint8_t, float, float> kept_{
        g_Engine.m_fFrameTime, g_Engine.m_bQuit, PlayerDead, MissionFailed, GlobalTimeSpeed, CurrentFOV};
    ObjectRecord* lantern_ = nullptr;
    std::string mark_;
    // Static, so marks keep counting across every test of the process.
    static inline int marks_ = 0;
};

// ---- When events fall due ---------------------------------------------------------------------

struct DueCase {
    const char* name;
    const char* line; // falls due at 0.25 s
    // Checks both the event's done flag and what firing the event should leave behind, so a flag
    // set without any effect still fails.
    std::function<bool(const strphase&)> done;
};

// Each DueCase runs as its own named test through the same body.
class CutSceneEventDue : public CutSceneEvents, public ::testing::WithParamInterface<DueCase> {};

// Frames of 0.1 s: not due at 0.2, done at 0.3, and pending again after a
// restart of the scene.
TEST_P(CutSceneEventDue, AtItsTimeOnceAndAgainAfterARestart) {
    const DueCase& c = GetParam();
    Start(c.line);
    // 0.2 s: the 0.25 s event has not fallen due yet.
    Frames(2);
    EXPECT_FALSE(c.done(Phase()));
    // 0.3 s: the event has fired.
    Frames(1);
    EXPECT_TRUE(c.done(Phase()));
    // Two more frames: the event stays done, and the effect cases still see one live instance.
    Frames(2);
    EXPECT_TRUE(c.done(Phase()));
    // Restarting the running scene resets the phase, so the event waits again.
    g_CutScene.StartScene("ev");
    EXPECT_FALSE(c.done(Phase()));
    // The guide has its cam socket, so the camera message must never appear.
    EXPECT_EQ(Count("Nie odczytano socketa kamery z prowadnicy!"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Events, CutSceneEventDue,
    ::testing::Values(
        DueCase{"CameraJump", "camera_jump_to a1 0.25\n",
                [](const strphase& p) {
                    // The jump must also switch the current camera socket to a1.
                    return p.jumps[0].bDone && std::strcmp(p.szCurrentCameraSocket, "a1") == 0;
                }},
        DueCase{"GuideEffect", "AFX krew0 a0 0.25\n",
                [](const strphase& p) { return p.guideFx[0].bDone && support::LiveFx("krew0") == 1; }},
        DueCase{"Shot", "shoot 0 0.25 weapon\n", [](const strphase& p) { return p.shots[0].bDone; }},
        DueCase{"Kill", "kill 1 0 0.25\n", [](const strphase& p) { return p.kills[0].bDone; }},
        DueCase{"ActorEffect", "FX 0 0.25 hat krew0\n",
                [](const strphase& p) { return p.actorFx[0].bDone && support::LiveFx("krew0") == 1; }},
        DueCase{"Voice", "voice sounds\\cut_test_voice.wav a0 0.25\n",
                [](const strphase& p) { return p.voices[0].bDone; }},
        DueCase{"Subtitle", "subtitle cut_test_line 0.25\n",
                [](const strphase& p) {
                    return p.subtitles[0].bDone && std::strcmp(g_Panel.m_szSubtitle[0], "Open it!") == 0;
                }}),
    [](const auto& info) { return info.param.name; });

// Blood has no done flag: a puff every frame from its time to the phase's end.
TEST_F(CutSceneEvents, BloodFlowsEveryFrameFromItsTime) {
    // Blood at 0.15 s on actor 0's hat socket.
    Start("blood 0 0.15 hat\n");
    // Without the blood effect's description every count below would read 0, and the test would
    // say nothing.
    ASSERT_NE(g_FxMgr.FindDescription(CCutScene::BLOOD_FX), nullptr);
    // Confirms the hat socket exists, so a missing socket is not mistaken for a missing puff.
    Socket(g_CutScene.m_hActors[0], "hat");
    // Checked before each frame: nothing at 0 and 0.1 s, the first puff after the frame ending at
    // 0.2 s, and one more after 0.3 s, with earlier puffs still live.
    const int counts[] = {0, 0, 1, 2}; // at 0, 0.1, 0.2 and 0.3 s
    for (int expected : counts) {
        EXPECT_EQ(support::LiveFx(CCutScene::BLOOD_FX), expected);
        Frames(1);
    }
}

// ---- Events that wait --------------------------------------------------------------------------

struct PendingCase {
    // Name, line, expected console message and its count.
    const char* name;
    const char* line;
    const char* message;
    // 3 means the event stays pending and complains on every frame; 1 means the complaint is
    // printed only once.
    int times; // over three frames at 0 s
};

class CutScenePendingEvent : public CutSceneEvents, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(CutScenePendingEvent, SaysWhyAndTheSceneGoesOn) {
    const PendingCase& c = GetParam();
    Start(c.line);
    // Three frames take the scene from 0 to 0.3 s, all past each event's time of 0.
    Frames(3);
    EXPECT_EQ(Count(c.message), c.times);
    EXPECT_TRUE(g_CutScene.IsRunning());
    // Ten more frames reach 1.3 s, past p's 1 s, showing that a failing event never holds the
    // phase back.
    Frames(10);
    EXPECT_STREQ(Phase().szName, "q");
}

// A missing actor, weapon, socket, effect description or world object is retried each frame. A
// voice that cannot be made (a missing file, or a text file given as one), a missing subtitle key,
// and a kill whose victim is a plain mesh are reported only once. A missing killer prints the same
// message as a missing victim.
INSTANTIATE_TEST_SUITE_P(
    Failures, CutScenePendingEvent,
    ::testing::Values(
        PendingCase{"ShotWithoutActor", "shoot 9 0 weapon\n", "Brak aktora do strzalu: 9", 3},
        PendingCase{"ShotWithoutWeapon", "shoot 1 0 weapon\n", "Brak broni u aktora 1", 3},
        PendingCase{"ShotWithoutMuzzle", "shoot 0 0 nosocket\n", "Nie czytam socketa strzalu: nosocket", 3},
        PendingCase{"GuideEffectWithoutSocket", "AFX krew0 nosocket 0\n",
                    "FX nie czyta socketa prowadnicy nosocket", 3},
        PendingCase{"UnknownEffect", "FX 0 0 hat no_such_fx\n", "Nie ma FXCreate no_such_fx", 3},
        PendingCase{"ActorEffectWithoutActor", "FX 9 0 hat krew0\n", "Brak aktora do FX: 9", 3},
        PendingCase{"VictimNamingNoActor", "kill 9 0 0\n", "Nie ma zabitego aktora 9", 3},
        PendingCase{"KillerNamingNoActor", "kill 0 9 0\n", "Nie ma zabitego aktora 9", 3},
        PendingCase{"VoiceWithoutSocket", "voice sounds\\cut_test_voice.wav nosocket 0\n",
                    "Socket voice failed - nosocket", 3},
        PendingCase{"MissingVoiceFile", "voice sounds\\none.wav a0 0\n",
                    "Failed to create voice sounds\\none.wav", 1},
        PendingCase{"NotAWave", "voice scripts\\text_keys.txt a0 0\n",
                    "Failed to create voice scripts\\text_keys.txt", 1},
        PendingCase{"MissingSubtitle", "subtitle no_such_key 0\n",
                    "Subtitle >no_such_key missing from the text table", 1},
        PendingCase{"KillOfAPlainMesh", "kill 3 0 0\n", "Zabijany obiekt jest nieprawidlowy (!Object)", 1},
        PendingCase{"CarriedMeshMissing", "mesh no_such_object a0\n",
                    "Faza chce mesha o nazwie no_such_object ale go nie ma w swiecie!", 3},
        PendingCase{"AttachedObjectMissing", "attach 0 no_such_object weapon\n",
                    "Nie znaleziono obiektu \"no_such_object\" do podpiecia!", 3}),
    [](const auto& info) { return info.param.name; });

// Three lines fail in three ways: a carried mesh with no socket, an attachment to a missing actor,
// and an attachment to a missing socket. Each message appears once per frame.
TEST_F(CutSceneEvents, CarriedAndAttachedObjectsWithoutTheirActorOrSocket) {
    Lantern();
    Start("mesh cut_test_lantern nosocket\nattach 9 cut_test_lantern weapon\nattach 0 cut_test_lantern "
          "nosocket\n");
    Frames(2);
    EXPECT_EQ(Count("Dla mesha cut_test_lantern brak socketa nosocket"), 2);
    EXPECT_EQ(Count("Nie znaleziono aktora 9"), 2);
    EXPECT_EQ(Count("Nie odczytano socketu nosocket z postaci 0"), 2);
}

// ---- Shots -------------------------------------------------------------------------------------

TEST_F(CutSceneEvents, APistolShotIsOneTracerAQuarterTurnFromTheMuzzle) {
    Start("shoot 0 0 weapon\n");
    ObjectRecord* actor = g_CutScene.m_hActors[0];
    // Saved so the test can show the shot leaves the actor's flags as they were.
    const uint32_t flags = actor->dwFlags;
    Frames(1);
    orientation o;
    // Read after the frame, because the muzzle moves with the animated actor.
    const math::Vec3 muzzle = Socket(actor, "weapon", &o);
    // The tracer flies along the muzzle's forward axis turned a quarter turn, pi/2, about its up
    // axis, at 4400 units a second.
    o.Rotate(o.up, 1.5707964f);
    const std::vector<FxInstance*> tracers = Tracers(actor);
    ASSERT_EQ(tracers.size(), 1u);
    const FxInstance& t = *tracers[0];
    EXPECT_LT(math::Vec3Distance(g_FxMgr.Cold(t).vStartPosition, muzzle), 1e-3f);
    EXPECT_LT(math::Vec3Distance(t.vVelocity, o.forward * 4400.0f), 1e-2f);
    EXPECT_EQ(t.fLifeTotal, CCutScene::TRACER_LIFE);
    EXPECT_EQ(t.vScale, math::Vec3(1.8f, 1.8f, 32.0f));
    EXPECT_EQ(g_FxMgr.Cold(t).hOwner, actor);
    EXPECT_EQ(g_FxMgr.Cold(t).pItemDescription, g_ItemMgr.FindDescription(kGun));
    EXPECT_EQ(t.bWarmStreak, 1);
    // Firing must not change any of the actor's flags.
    EXPECT_EQ(actor->dwFlags, flags);
    // The muzzle flash hangs on the actor at its weapon socket, so it follows the muzzle.
    const FxInstance* flash = support::FirstLiveFx("muzzle_glock");
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->hParent, actor);
    EXPECT_STREQ(g_FxMgr.Cold(*flash).szSocket, "weapon");
    // The shot is heard from the muzzle, far off, and lights its surroundings.
    const strSound* bang = SoundOf("explosion.wav");
    ASSERT_NE(bang, nullptr);
    EXPECT_TRUE(bang->bOneShot && bang->b3D);
    EXPECT_EQ(bang->fRange, CCutScene::SHOT_SOUND_RANGE);
    EXPECT_LT(math::Vec3Distance(bang->vPosition, muzzle), 1e-3f);
    // At least one renderer flash with time left must sit at the muzzle.
    EXPECT_TRUE(
        std::any_of(std::begin(g_Renderer.m_Flashes), std::end(g_Renderer.m_Flashes), [&](const auto& f) {
            return f.fTime > 0.0f &&
                   math::Vec3Distance(math::Vec3(f.vPosition[0], f.vPosition[1], f.vPosition[2]), muzzle) <
                       1e-3f;
        }));
}

// Six pellets whose turns about the up and then the right axis add up from
// one pellet to the next, drawn from the seeded generator.
TEST_F(CutSceneEvents, AShotgunFiresSixPelletsWithTurnsThatAddUp) {
    Start("shoot 2 0 weapon\n");
    ObjectRecord* actor = g_CutScene.m_hActors[2];
    // Seeded right before the frame, so the pellets consume the first draws after the seed. The
    // test relies on nothing else in that frame drawing first.
    os::Srand(1234);
    Frames(1);
    orientation o;
    const math::Vec3 muzzle = Socket(actor, "weapon", &o);
    // Reseed and replay the same draws for each pellet: a sign from the low bit, then two turns of
    // up to 0.05. The orientation is never reset, so each pellet's turns add to the previous
    // pellet's.
    os::Srand(1234);
    std::vector<math::Vec3> expected;
    for (int i = 0; i < 6; ++i) {
        const float sign = (os::Rand() & 1) ? -1.0f : 1.0f;
        o.Rotate(o.up, RandomFloat(0.05f) * sign);
        o.Rotate(o.right, RandomFloat(0.05f) * sign);
        expected.push_back(o.forward * 4400.0f);
    }
    const std::vector<FxInstance*> tracers = Tracers(actor);
    ASSERT_EQ(tracers.size(), 6u);
    for (const math::Vec3& v : expected) {
        const bool found = std::any_of(tracers.begin(), tracers.end(), [&](const FxInstance* t) {
            return math::Vec3Distance(t->vVelocity, v) < 1e-2f &&
                   math::Vec3Distance(g_FxMgr.Cold(*t).vStartPosition, muzzle) < 1e-3f;
        });
        EXPECT_TRUE(found) << v.x << " " << v.y << " " << v.z;
    }
    // The pellets spread: no two fly the same way.
    EXPECT_GT(math::Vec3Distance(expected[0], expected[5]), 1.0f);
}

// ---- Kills -------------------------------------------------------------------------------------

TEST_F(CutSceneEvents, AKillDropsTheVictimAsARagDoll) {
    Start("kill 1 0 0\n");
    ESkinMesh* skin = g_CutScene.m_hActors[1]->SkinMesh();
    ASSERT_NE(skin, nullptr);
    // Seeded so the push strength can be replayed below.
    os::Srand(77);
    Frames(1);
    EXPECT_TRUE(Phase().kills[0].bDone);
    // Channel 0 of the victim's skin mesh must now be in the rag-doll state.
    EXPECT_EQ(skin->m_dwChannelState[0], uint32_t(ESkinMesh::CHANNEL_RAGDOLL));
    // Every particle of the fresh rag-doll starts moving away from the
    // killer, by the strength of the seeded draws.
    os::Srand(77);
    const float strength = RandomFloat(1.2f) + 1.6f - RandomFloat(1.0f);
    math::Vec3 victim, killer;
    GetObjectPosition(g_CutScene.m_hActors[1], &victim);
    GetObjectPosition(g_CutScene.m_hActors[0], &killer);
    // Unit direction from killer to victim, scaled by the strength. Every particle's step from its
    // previous position must equal this push.
    const math::Vec3 push = (victim - killer) / math::Vec3Length(victim - killer) * strength;
    ASSERT_NE(skin->m_pRagDoll, nullptr);
    ASSERT_NE(skin->m_pRagDoll->FirstParticle(), nullptr);
    for (const ZParticle* p = skin->m_pRagDoll->FirstParticle(); p; p = p->pNext)
        EXPECT_LT(math::Vec3Distance(p->vPosition - p->vPrevPosition, push), 1e-3f) << p->szName;
}

struct PushCase {
    math::Vec3 victim, killer, direction;
};

// KillPush is tested on bare points. The cases cover +x; -z (killer at z 9 and victim at z -3 give
// (0,0,-12)/12); and victim and killer at the same point, which must give a zero vector.
TEST(CutSceneKillPush, AwayFromTheKillerWithASeededStrength) {
    const PushCase cases[] = {{{100, 0, 0}, {0, 0, 0}, {1, 0, 0}},
                              {{0, 5, -3}, {0, 5, 9}, {0, 0, -1}},
                              {{2, 2, 2}, {2, 2, 2}, {0, 0, 0}}};
    for (const PushCase& c : cases) {
        os::Srand(99);
        const float a = RandomFloat(1.2f);
        const float b = RandomFloat(1.0f);
        // Draws made in separate statements, so a is drawn before b.
        const float strength = a + 1.6f - b;
        os::Srand(99);
        const math::Vec3 push = CCutScene::KillPush(c.victim, c.killer);
        EXPECT_LT(math::Vec3Distance(push, c.direction * strength), 1e-5f);
        // The bounds 0.6 and 2.8 are 1.6 minus up to 1.0, and 1.6 plus up to 1.2.
        EXPECT_GT(strength, 0.6f);
        EXPECT_LT(strength, 2.8f);
    }
}

// ---- Effects that never end --------------------------------------------------------------------

TEST_F(CutSceneEvents, EndlessEffectsEndWithThePhase) {
    // Of the two effects, only smoke_column joins the endless list; krew0 does not.
    Start("FX 0 0 hat smoke_column\nFX 0 0 hat krew0\n");
    Frames(1);
    EXPECT_EQ(g_CutScene.m_iNumEndlessFx, 1);
    const FxInstance* smoke = support::FirstLiveFx("smoke_column");
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->hParent, g_CutScene.m_hActors[0]);
    // Once the phase changes to q, the endless smoke is killed and the list is emptied.
    Frames(10);
    EXPECT_STREQ(Phase().szName, "q");
    EXPECT_EQ(support::LiveFx("smoke_column"), 0);
    EXPECT_EQ(g_CutScene.m_iNumEndlessFx, 0);
}

// The list keeps at most 255: an effect past them is started and left to
// run, not remembered beyond the list's end.
TEST_F(CutSceneEvents, NoMoreThan255EndlessEffectsAreKept) {
    Start("FX 0 0 hat smoke_column\n");
    // Fills the kept list with the dummy slot 0 entry, so the list looks full.
    for (int i = 0; i < CCutScene::KEPT_ENDLESS_FX; ++i)
        g_CutScene.m_pEndlessFx[i] = g_FxMgr.Instance(0); // the dummy, never live
    g_CutScene.m_iNumEndlessFx = CCutScene::KEPT_ENDLESS_FX;
    Frames(1);
    EXPECT_TRUE(Phase().actorFx[0].bDone);
    EXPECT_EQ(support::LiveFx("smoke_column"), 1);
    EXPECT_EQ(g_CutScene.m_iNumEndlessFx, CCutScene::KEPT_ENDLESS_FX);
    // The array has one slot past the kept count, and that slot must stay null when the list is
    // full.
    EXPECT_EQ(g_CutScene.m_pEndlessFx[CCutScene::KEPT_ENDLESS_FX], nullptr);
}

// ---- Voices ------------------------------------------------------------------------------------

TEST_F(CutSceneEvents, VoicesFollowTheirSocketAndAreAllStoppedAtTheEnd) {
    // No events: voices are started directly.
    Start("");
    // One voice more than there are slots. Only the extra one prints "No free voice!".
    for (int i = 0; i < CCutScene::MAX_VOICES + 1; ++i)
        g_CutScene.StartVoice(kVoice, "a0");
    EXPECT_EQ(Count("No free voice!"), 1);
    CCutScene::VoiceSlot& first = g_CutScene.m_Voices[0];
    ASSERT_TRUE(first.bActive);
    EXPECT_EQ(first.pSound->fRange, CCutScene::VOICE_RANGE);
    // The guide moves: the voice goes with its socket.
    SetObjectPosition(g_CutScene.m_hGuide, math::Vec3{0, 100, 0});
    // UpdateVoices moves each active voice to its socket's current place.
    g_CutScene.UpdateVoices();
    EXPECT_LT(math::Vec3Distance(first.pSound->vPosition, Socket(g_CutScene.m_hGuide, "a0")), 1e-3f);
    // A finished voice gives its slot back.
    g_SoundMgr.StopSound(first.pSound);
    // A voice whose sound has stopped loses its slot on the next UpdateVoices.
    g_CutScene.UpdateVoices();
    EXPECT_FALSE(first.bActive);
    // The freed slot 0 is the one reused, and it takes the new socket.
    g_CutScene.StartVoice(kVoice, "a1");
    EXPECT_TRUE(first.bActive);
    EXPECT_STREQ(first.szSocket, "a1");
    // Close must leave no voice slot active.
    g_CutScene.Close(); // the world closes mid-scene
    for (const CCutScene::VoiceSlot& v : g_CutScene.m_Voices)
        EXPECT_FALSE(v.bActive);
}

// ---- Attachments and carried meshes ------------------------------------------------------------

TEST_F(CutSceneEvents, AttachedObjectsRideTheActorAndGoBackAtThePhaseEnd) {
    ObjectRecord* lantern = Lantern();
    Start("attach 0 cut_test_lantern weapon\n");
    Frames(1);
    math::Vec3 at;
    GetObjectPosition(lantern, &at);
    // After one frame the lantern rides actor 0's weapon socket.
    EXPECT_LT(math::Vec3Distance(at, Socket(g_CutScene.m_hActors[0], "weapon")), 1e-3f);
    Frames(10);
    EXPECT_STREQ(Phase().szName, "q");
    GetObjectPosition(lantern, &at);
    // After the phase, the lantern is back at the x and z where Lantern() put it.
    EXPECT_EQ(at.x, 7.0f);
    EXPECT_EQ(at.z, 9.0f);
}

TEST_F(CutSceneEvents, CarriedMeshesStandOnTheGuidesSockets) {
    ObjectRecord* lantern = Lantern();
    Start("mesh cut_test_lantern a1\n");
    Frames(1);
    math::Vec3 at;
    GetObjectPosition(lantern, &at);
    const math::Vec3 socket = Socket(g_CutScene.m_hGuide, "a1");
    EXPECT_LT(math::Vec3Distance(at, socket), 1e-3f);
    // Unlike an attachment it is not put back: the next phase, and the
    // world after the scene, find it where the socket left it.
    Frames(10);
    // ASSERT, because EndScene below has to act on phase q.
    ASSERT_STREQ(Phase().szName, "q");
    g_CutScene.EndScene(false);
    GetObjectPosition(lantern, &at);
    // Unlike an attachment, the mesh stays at the socket's place even after EndScene.
    EXPECT_LT(math::Vec3Distance(at, socket), 1e-3f);
}

// A wing rides its hinge socket: it takes the socket's turn, not only its
// place (the lantern starts turned a quarter about the vertical).
TEST_F(CutSceneEvents, CarriedMeshesTakeTheGuidesSocketsTurn) {
    ObjectRecord* lantern = Lantern();
    orientation turned;
    turned.Rotate(turned.up, 1.5707964f);
    SetObjectPositionAndOrientation(lantern, math::Vec3{7, 8, 9}, turned);
    Start("mesh cut_test_lantern w_r\n");
    Frames(1);
    orientation socket;
    const math::Vec3 hinge = Socket(g_CutScene.m_hGuide, "w_r", &socket);
    // Makes the check meaningful: the lantern's starting forward axis must differ clearly from the
    // socket's.
    ASSERT_GT(math::Vec3Distance(turned.forward, socket.forward), 1.0f);
    const orientation& carried = lantern->Orientation;
    EXPECT_LT(math::Vec3Distance(lantern->vPosition, hinge), 1e-3f);
    EXPECT_LT(math::Vec3Distance(carried.forward, socket.forward), 1e-3f);
    EXPECT_LT(math::Vec3Distance(carried.right, socket.right), 1e-3f);
}

// ---- Bullets that hit an actor -----------------------------------------------------------------

TEST_F(CutSceneEvents, ABulletOnAnActorBleedsAndIsTaken) {
    Start("");
    ItemDescription* gun = g_ItemMgr.FindDescription(kGun);
    // Only the pistol gets a body-hit effect of its own.
    gun->HitFx[ItemDescription::BODY].pFx[0] = g_FxMgr.FindDescription("z_E_krew_00");
    gun->HitFx[ItemDescription::BODY].dwCount = 1;
    struct Case {
        ObjectRecord* object;
        const ItemDescription* weapon;
        bool taken;
        const char* effect;
    };
    // An actor hit by the pistol bleeds its own effect. An actor hit by the shotgun or by no
    // weapon gets krew0. Hits on the guide or on no object are not taken.
    const Case cases[] = {{g_CutScene.m_hActors[1], gun, true, "z_E_krew_00"},
                          {g_CutScene.m_hActors[1], g_ItemMgr.FindDescription(kShotgun), true, "krew0"},
                          {g_CutScene.m_hActors[0], nullptr, true, "krew0"},
                          {g_CutScene.m_hGuide, gun, false, nullptr},
                          {nullptr, gun, false, nullptr}};
    for (const Case& c : cases) {
        // Effects and sounds are cleared first, so the lookups see only this case's hit.
        g_FxMgr.KillAll();
        g_SoundMgr.DeleteAllSounds();
        SegmentHit hit;
        hit.hObject = c.object;
        hit.vPoint = {1, 2, 3};
        EXPECT_EQ(g_CutScene.OnBulletHit(c.weapon, &hit), c.taken);
        const FxInstance* fx = c.effect ? support::FirstLiveFx(c.effect) : nullptr;
        EXPECT_EQ(fx != nullptr, c.effect != nullptr);
        if (fx) {
            EXPECT_LT(math::Vec3Distance(g_FxMgr.Cold(*fx).vStartPosition, hit.vPoint), 10.0f);
        }
        // One of the three body-hit sounds, from the hit point.
        const strSound* thud = SoundOf("wcialo");
        // ASSERT inside the loop ends the whole test at the first mismatch.
        ASSERT_EQ(thud != nullptr, c.taken);
        if (!thud) continue;
        const std::string name = thud->szName;
        // The digit sits just before ".wav". For example, "x2.wav" has size 6, and index 1 holds
        // '2'.
        const char number = name[name.size() - 5];
        EXPECT_TRUE(number >= '1' && number <= '3') << name;
        EXPECT_EQ(thud->fRange, CCutScene::HIT_SOUND_RANGE);
        EXPECT_EQ(thud->vPosition, hit.vPoint);
    }
}

// The game's bullet handler asks the scene first: a hit on an actor ends
// there, any other hit goes on to the world's reaction (the weapon's impact
// effect for the surface).
TEST_F(CutSceneEvents, TheGamesBulletHandlerStopsAtAnActorOnly) {
    Start("");
    ItemDescription* gun = g_ItemMgr.FindDescription(kGun);
    // A concrete-hit effect for the pistol shows when the hit reaches the world's reaction.
    gun->HitFx[ItemDescription::CONCRETE].pFx[0] = g_FxMgr.FindDescription("smoke_puff");
    gun->HitFx[ItemDescription::CONCRETE].dwCount = 1;
    struct Case {
        ObjectRecord* object;
        bool bleeds, impact;
    };
    // An actor only bleeds krew0. The guide, which is no actor, gets only the impact effect.
    const Case cases[] = {{g_CutScene.m_hActors[1], true, false}, {g_CutScene.m_hGuide, false, true}};
    for (const Case& c : cases) {
        g_FxMgr.KillAll();
        SegmentHit hit;
        hit.hObject = c.object;
        hit.vPoint = {1, 2, 3};
        hit.vNormal = {0, 1, 0};
        g_MainGame.OnBulletHit(gun, &hit, nullptr, 0, 0, 10.0f);
        EXPECT_EQ(support::LiveFx("krew0"), c.bleeds ? 1 : 0);
        EXPECT_EQ(support::LiveFx("smoke_puff"), c.impact ? 1 : 0);
    }
}

} // namespace cutevents
