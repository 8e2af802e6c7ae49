// The intro's three scenes at a fixed frame time against a recorded world:
// the objects, sounds, music and requests it makes, on which frame, with the
// HUD and camera it drives read back directly.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "game/story/Intro.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "tests/game/StoryFixture.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace {

// The world the intro sees: named objects with a position, the animations
// their models have and whether the running one has ended; every call the
// intro makes is written down with the frame it came on.
struct FakeWorld {
    struct Object {
        math::Vec3 position;
        bool finished = true;
        std::set<std::string> missingAnimations;
    };
    std::map<std::string, Object> objects;
    // Preallocated handles: Find hands out the address of the slot indexed by how many names
    // already have one, so each handle stays fixed while this vector is not resized; the 50 names
    // of kNames fit in the 64 slots.
    std::vector<ObjectRecord> records = std::vector<ObjectRecord>(64);
    // Reverse lookup from a handle to its object name, filled by Find and read by Of and the event
    // text of each call.
    std::map<const ObjectRecord*, std::string> names;
    std::set<std::string> missingFiles;
    // Each call of the intro as (frame, text); FrameOf and Count match these texts by prefix, so
    // the formats below must keep the digits the tests spell out.
    std::vector<std::pair<int, std::string>> events;
    // Frame bumps this before Update, so events from the Nth Frame call carry N; calls made
    // outside Frame, as by StartScene or OnEnterWorld at the start of a test, carry 0.
    int frame = 0;
    // Returned by LevelFrame; the default lies past the black frames the first test steps through,
    // so other tests are not held on a black screen.
    int32_t levelFrame = 1000;
    // Set by StartHeroDialogue and read by HeroDialogueActive; a test clears it by hand to let
    // scene 3 go on past the dialogue.
    bool heroDialogue = false;

    // Null for a handle Find never gave out; for a name erased after its handle was given,
    // operator[] makes a default object again.
    Object* Of(ObjectRecord* h) {
        auto n = names.find(h);
        return n == names.end() ? nullptr : &objects[n->second];
    }
    // Stamps the event with the current frame, not the time.
    void Add(const std::string& e) { events.emplace_back(frame, e); }
};

// The Calls entries are capture-free lambdas, so they reach the world only through this pointer,
// set in SetUp and cleared in TearDown.
FakeWorld* g_World = nullptr;

// Each entry either answers from FakeWorld or writes one event line, so the tests see the intro
// only through these texts and the fields it answers from.
intro::Calls FakeCalls() {
    intro::Calls c;
    // Names not in objects give null, which is how an erased object reads as missing; a name seen
    // before gets its old handle, a new one the next slot, so the first two new names get
    // records[0] and records[1].
    c.Find = [](const char* name) -> ObjectRecord* {
        if (!g_World->objects.count(name)) return nullptr;
        for (auto& [h, n] : g_World->names)
            if (n == name) return const_cast<ObjectRecord*>(h);
        ObjectRecord* h = &g_World->records[g_World->names.size()];
        g_World->names[h] = name;
        return h;
    };
    c.HasAnimation = [](ObjectRecord* h, const char* name) {
        return !g_World->Of(h)->missingAnimations.count(name);
    };
    // Blend is printed with two decimals and speed with four, giving texts such as "anim t07
    // stoi_mp5 loop 0.60 1.0000".
    c.Animate = [](ObjectRecord* h, const char* name, bool loop, float blend, float speed) {
        char text[160];
        std::snprintf(text, sizeof text, "anim %s %s %s %.2f %.4f", g_World->names[h].c_str(), name,
                      loop ? "loop" : "once", blend, speed);
        g_World->Add(text);
    };
    c.AnimationFinished = [](ObjectRecord* h) { return g_World->Of(h)->finished; };
    c.Position = [](ObjectRecord* h, math::Vec3* out) { *out = g_World->Of(h)->position; };
    // The socket name and orientation are ignored: the socket sits at the object's own position
    // and is always found, which is why scene 1's camera lands on cam_scene_1's position.
    c.Socket = [](ObjectRecord* h, const char*, math::Vec3* position, orientation*) {
        *position = g_World->Of(h)->position;
        return true;
    };
    c.StartBezier = [](ObjectRecord* h) { g_World->Add("bezier " + g_World->names[h]); };
    // The range is truncated to an int, so kScene2 expects 800000 for one helicopter and 1 for the
    // other.
    c.ObjectSound = [](ObjectRecord* h, const char* file, float range) {
        g_World->Add("objsound " + g_World->names[h] + " " + file + " " + std::to_string(int(range)));
    };
    // std::to_string prints six decimals, so substr keeps three characters: 1.0f gives "1.0" and
    // 0.6f gives "0.6".
    c.PlaySoundOnce = [](const char* file, float volume) {
        g_World->Add(std::string("sound ") + file + " " + std::to_string(volume).substr(0, 3));
    };
    // A file is missing only if a test put it in missingFiles.
    c.FileExists = [](const char* file) { return !g_World->missingFiles.count(file); };
    // A null file is written as "music stop", the text the end-of-scene checks look for.
    c.PlayMusic = [](const char* file) { g_World->Add(std::string("music ") + (file ? file : "stop")); };
    c.StartHeroDialogue = [](const char* name) {
        g_World->heroDialogue = true;
        g_World->Add(std::string("dialogue ") + name);
    };
    c.HeroDialogueActive = [] { return g_World->heroDialogue; };
    c.StartWorld = [](const char* name) { g_World->Add(std::string("world ") + name); };
    c.LevelFrame = [] { return g_World->levelFrame; };
    return c;
}

// Every object the scenes name.
const char* const kNames[] = {"hero_scene_1", "cam_scene_1", "hero_scene_3", "ponton_scene_3",
                              "t01",          "t02",         "t03",          "t04",
                              "t05",          "t06",         "t07",          "t08",
                              "p101",         "p102",        "p103",         "p104",
                              "wyrzutnia",    "rotory1",     "rotory2",      "heli1",
                              "heli2",        "target0",     "target1",      "target3",
                              "target4",      "target5",     "target51",     "target52",
                              "target6",      "target7",     "Cam0_0",       "Cam0_1",
                              "cam1_0",       "cam1_1",      "cam2_0",       "cam2_1",
                              "cam3_0",       "cam3_1",      "cam4_0",       "cam4_1",
                              "cam5_0",       "cam5_1",      "cam51_0",      "cam51_1",
                              "cam52_0",      "cam52_1",     "Cam6_0",       "Cam6_1",
                              "Cam7_0",       "Cam7_1"};

// Each test gets a fresh FakeWorld and a reset intro, with the console marked so only lines
// printed during the test are searched.
class IntroTest : public story_test::StoryFixture {
  protected:
    void SetUp() override {
        StoryFixture::SetUp();
        // operator[] makes every scene object exist at the origin with a finished animation; tests
        // then change or erase single ones.
        for (const char* n : kNames)
            world_.objects[n];
        g_World = &world_;
        g_Intro.m_Calls = FakeCalls();
        g_Intro.m_bActive = false;
        // Dolly handles cleared so no handle from an earlier test is reused against this world's
        // records.
        g_Intro.m_hDollyStart = g_Intro.m_hDollyEnd = g_Intro.m_hDollyTarget = nullptr;
        g_Panel.Init();
        // 1.23 matches no value the intro sets, so a test can tell that only CurrentFOV was
        // written.
        FOV = 1.23f;
        CurrentFOV = FOV;
        g_Console.Print(kMark);
    }
    void TearDown() override {
        // A default-constructed Intro drops the fake calls and all scene state before the next
        // test.
        g_Intro = Intro();
        g_World = nullptr;
        g_Panel.Destroy();
        StoryFixture::TearDown();
    }
    // Captions come from this table: scene 1 types "Dawn" from IS00 and scene 3 "Later" from IS02.
    std::string TextTable() const override { return ">IS00 Dawn\n>IS01 The bay\n>IS02 Later\n>IT01 One\n"; }

    // The frame count goes up before Update so the events of this step carry its number.
    void Frame(float dt) {
        ++world_.frame;
        g_Engine.m_fFrameTime = dt;
        g_Intro.Update();
    }
    // Frames of dt until the intro ends or `frames` have run.
    void Run(float dt, int frames) {
        // Stops early once the intro goes inactive, so extra frames never run a finished intro.
        for (int i = 0; i < frames && g_Intro.m_bActive; ++i)
            Frame(dt);
    }
    // The frame of the first event starting with `text`, or -1.
    int FrameOf(const std::string& text) const {
        // compare(0, size, text) is zero when the event begins with text, so a prefix without the
        // speed still matches.
        for (const auto& [frame, e] : world_.events)
            if (e.compare(0, text.size(), text) == 0) return frame;
        return -1;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& [frame, e] : world_.events)
            n += e.compare(0, text.size(), text) == 0;
        return n;
    }

    static constexpr const char* kMark = "-- intro test --";
    FakeWorld world_;
    support::Restore<float, float> fov_{FOV, CurrentFOV};
};

// ---- Scene 1 ---------------------------------------------------------------------------------

TEST_F(IntroTest, EnteringTheWorldKeepsTheScreenBlackUntilLevelFrame250) {
    // No Frame has run yet, so the scene-3 loops started here are stamped frame 0.
    g_Intro.OnEnterWorld();
    EXPECT_TRUE(g_Intro.m_bActive);
    EXPECT_EQ(g_Intro.m_iScene, 1);
    EXPECT_EQ(FrameOf("anim hero_scene_3 scena_3 loop 0.00 1.0000"), 0);
    EXPECT_EQ(FrameOf("anim ponton_scene_3 scena_3 loop"), 0);
    EXPECT_TRUE(support::PrintedStartSince(kMark, "Intro.OnEnterWorld"));
    // Every level frame below BLACK_FRAMES must ask again for a 0.01 s fade to black; the fade
    // level is disturbed each time to show the request is repeated, not left standing.
    for (world_.levelFrame = 0; world_.levelFrame < Intro::BLACK_FRAMES; ++world_.levelFrame) {
        Frame(0.05f);
        ASSERT_TRUE(g_Panel.m_bFadingOut);
        ASSERT_EQ(g_Panel.m_fFadeOutSeconds, 0.01f);
        g_Panel.m_fFadeLevel = 0.5f; // whatever the HUD did, the next frame fades again
    }
    EXPECT_EQ(g_Intro.m_fSceneTime, 0.0f);
    EXPECT_EQ(world_.events.size(), 2u) << "nothing but the open's loops before frame 250";
    // The first frame at BLACK_FRAMES starts the music and begins counting scene time with this
    // frame's dt.
    Frame(0.05f);
    EXPECT_EQ(FrameOf("music music\\intro01.ogg"), world_.frame);
    EXPECT_FLOAT_EQ(g_Intro.m_fSceneTime, 0.05f);
    EXPECT_TRUE(g_Panel.m_bSoftLetterbox);
}

TEST_F(IntroTest, SceneOneStagesLinesAndFades) {
    const float dt = 0.25f;
    // An unfinished hero animation keeps scene 1 from reaching its closing fade while the lines
    // are checked.
    world_.objects["hero_scene_1"].finished = false;
    world_.objects["cam_scene_1"].position = {10, 20, 30};
    g_Intro.StartScene(1);
    EXPECT_TRUE(g_Panel.m_bFadingOut);
    EXPECT_EQ(g_Panel.m_fFadeOutSeconds, 0.1f);
    Frame(dt);
    EXPECT_EQ(FrameOf("anim hero_scene_1 scena_1 once 0.00 1.0000"), 1);
    EXPECT_EQ(FrameOf("anim cam_scene_1 scene_1 once 0.00 1.0000"), 1);
    EXPECT_EQ(g_Intro.m_iStage, 1);
    // Stage 1 narrows the current field of view to 0.7.
    EXPECT_EQ(CurrentFOV, 0.7f);
    // The caption once the scene clock is past 1.0: frame 5 at 1.25 s.
    Run(dt, 3);
    EXPECT_STREQ(g_Panel.m_szTypedCaption, "");
    Frame(dt);
    EXPECT_STREQ(g_Panel.m_szTypedCaption, "Dawn");
    // Cleared so the later check shows stage 2 does not type the caption again.
    g_Panel.SetTypedCaption("");
    // Stage 1 holds while its clock is not past 5.5: 22 frames of 0.25 after
    // frame 1 reach 5.5, the 23rd passes it.
    Run(dt, 18);
    EXPECT_EQ(g_Intro.m_iStage, 1);
    Frame(dt);
    EXPECT_EQ(g_Intro.m_iStage, 2);
    EXPECT_STREQ(g_Panel.m_szTypedCaption, "") << "the caption is set once";
    // Each line on the first frame past its time.
    Run(dt, 60);
    for (const auto& line : intro::kScene1Lines) {
        if (line.time > 60 * dt) continue;
        // A line counts as played on the first frame past its time: a line at 9.5 s is reached at
        // frame 38 and played at frame 39.
        const int expected = int(std::floor(line.time / dt)) + 1;
        EXPECT_EQ(FrameOf(std::string("sound voices\\Dialogues\\") + line.key + ".wav 1.0"), expected)
            << line.key;
    }
    // The third line (9.5 s) starts the 5 s fade from black and stage 3,
    // where the camera sits at the socket.
    EXPECT_EQ(g_Panel.m_fFadeInSeconds, 5.0f);
    EXPECT_EQ(g_Intro.m_iStage, 3);
    EXPECT_EQ(g_Camera.GetPosition(), (math::Vec3{10, 20, 30}));
    EXPECT_EQ(Count("sound "), 4);
    // The hero's animation ends: 2 s of fading to black, then scene 2.
    world_.objects["hero_scene_1"].finished = true;
    Frame(dt);
    EXPECT_EQ(g_Intro.m_iStage, 4);
    EXPECT_EQ(g_Panel.m_fFadeOutSeconds, 2.0f);
    // Eight frames of 0.25 reach the 2 s exactly, and scene 2 starts only on the ninth, when the
    // clock passes it.
    Run(dt, 8);
    EXPECT_EQ(g_Intro.m_iScene, 1);
    Frame(dt);
    EXPECT_EQ(g_Intro.m_iScene, 2);
    EXPECT_EQ(g_Intro.m_iStage, 0);
    EXPECT_EQ(g_Intro.m_fSceneTime, 0.0f);
    // Scene 2 starts with a current field of view of 1.0.
    EXPECT_EQ(CurrentFOV, 1.0f);
    EXPECT_EQ(FOV, 1.23f) << "the intro writes only the current field of view";
}

TEST_F(IntroTest, TwoLineTimesPassedInOneFramePlayOnTwoFrames) {
    world_.objects["hero_scene_1"].finished = false;
    g_Intro.StartScene(1);
    Run(0.1f, 219); // scene clock 21.9, IT04 played
    ASSERT_EQ(Count("sound "), 4);
    // One long frame that passes two line times plays only the first; the second follows on the
    // next frame, however short.
    Frame(2.0f); // 23.9 passes IT05 (22.2) and IT06 (23.4)
    EXPECT_EQ(Count("sound "), 5);
    EXPECT_EQ(FrameOf("sound voices\\Dialogues\\IT05.wav"), world_.frame);
    Frame(0.01f);
    EXPECT_EQ(FrameOf("sound voices\\Dialogues\\IT06.wav"), world_.frame);
}

// ---- Scene 2 ---------------------------------------------------------------------------------

// When each event of scene 2 comes, in scene seconds, at frames of 0.25 s
// (exact in binary): stage 1 waits for its clock to pass 1.0 (1.25), the
// others for theirs to reach the threshold; 4.8 is reached at 5.0.
struct Scene2Case {
    // The event is a prefix of the recorded text; time is in scene seconds and the expected frame
    // is time / 0.25.
    const char* event;
    float time;
};
// Frame 1 (0.25 s) holds every stage-0 start; 8.5 s maps to frame 34 and 14.5 s to frame 58.
const Scene2Case kScene2[] = {
    {"music music\\intro02.ogg", 0.25f},
    {"bezier target0", 0.25f},
    {"anim t01 stoi_ak47 once", 0.25f},
    {"anim t03 stoi_ak47 loop", 0.25f},
    {"anim t05 grzebie_przy_rakiecie loop", 0.25f},
    {"sound voices\\Dialogues\\it09.wav", 1.5f},
    {"sound voices\\Dialogues\\it10.wav", 8.5f},
    {"bezier t03", 8.5f},
    {"anim t04 sprint_srodek_ak47 loop", 8.5f},
    {"sound voices\\Dialogues\\it11.wav", 14.5f},
    {"anim wyrzutnia stoi_opuszczona loop", 14.5f},
    {"sound sounds\\pojazdy\\wyrzutnia_rakiet_01.wav 0.6", 14.5f},
    {"anim wyrzutnia ustawia_sie once", 17.5f},
    {"sound voices\\Dialogues\\it12.wav", 25.5f},
    {"anim rotory2 kreci loop", 25.5f},
    {"objsound heli2 sounds\\pojazdy\\heli.wav 800000", 25.5f},
    {"sound voices\\Dialogues\\it13.wav", 34.0f},
    {"sound voices\\Dialogues\\it14.wav", 37.0f},
    {"music music\\the_danger.ogg", 40.0f},
    {"sound voices\\Dialogues\\it15.wav", 40.0f},
    {"sound voices\\Dialogues\\it16.wav", 48.5f},
    {"anim t08 idzie_mp5 loop", 48.5f},
    {"bezier t08", 48.5f},
    {"anim p101 grzebie_przy_rakiecie loop", 48.5f},
    {"objsound heli1 sounds\\pojazdy\\heli.wav 1", 48.5f},
    {"anim t07 patrzy_w_dal once", 52.5f},
    {"sound voices\\Dialogues\\it17.wav", 57.0f},
    {"sound voices\\Dialogues\\it18.wav", 62.0f},
    {"sound voices\\Dialogues\\it19.wav", 64.0f},
    {"music stop", 67.0f},
    {"world worlds\\level_01.w", 67.0f},
};

TEST_F(IntroTest, SceneTwoStagesComeAtTheirThresholds) {
    // These objects keep animating, so their idle draws do not restart and t07's end-of-scene loop
    // never starts.
    for (const char* n : {"t01", "t02", "t06", "p104", "t07"})
        world_.objects[n].finished = false;
    g_Intro.StartScene(2);
    std::map<int, float> fovByStage;
    std::set<int> stages;
    // 400 frames (100 s) bound the loop if the intro never ends.
    while (g_Intro.m_bActive && world_.frame < 400) {
        const int stage = g_Intro.m_iStage;
        Frame(0.25f);
        stages.insert(stage);
        // The field of view is recorded only for frames that stay in the stage they began in and
        // leave the intro running, so a frame that changes stage does not record its new value
        // under the old stage.
        if (g_Intro.m_iStage == stage && g_Intro.m_bActive) fovByStage[stage] = CurrentFOV;
    }
    ASSERT_FALSE(g_Intro.m_bActive);
    for (const Scene2Case& c : kScene2)
        EXPECT_EQ(FrameOf(c.event), int(c.time / 0.25f)) << c.event;
    EXPECT_EQ(stages.count(10), 0u) << "stage 9 goes on to 11";
    const std::map<int, float> fov = {{1, 1.0f},  {2, 1.0f},  {3, 1.0f}, {4, 1.0f}, {5, 1.0f},
                                      {6, 1.0f},  {7, 1.0f},  {8, 1.0f}, {9, 0.5f}, {11, 0.7f},
                                      {12, 0.8f}, {13, 0.8f}, {14, 0.8f}};
    EXPECT_EQ(fovByStage, fov);
    // The end's flags.
    EXPECT_EQ(CurrentFOV, 1.0f);
    EXPECT_EQ(FOV, 1.23f);
    EXPECT_FALSE(WideScreen);
    EXPECT_EQ(g_Panel.m_fFadeInSeconds, 1.0f);
    EXPECT_EQ(Count("world "), 1);
    EXPECT_EQ(Count("anim t07 stoi_mp5 loop 0.60"), 0) << "t07's animation never ended";
}

TEST_F(IntroTest, SceneTwoLoopsT07AgainFromStage12) {
    g_Intro.StartScene(2);
    world_.objects["t07"].finished = true;
    // Each stage is forced with its clock at zero; only stages 12 to 14 start t07's loop again
    // once its animation has ended.
    for (int stage : {9, 11, 12, 13, 14}) {
        g_Intro.m_iStage = stage;
        g_Intro.m_fStageTime = 0;
        const int before = Count("anim t07 stoi_mp5 loop 0.60 1.0000");
        Frame(0.01f);
        EXPECT_EQ(Count("anim t07 stoi_mp5 loop 0.60 1.0000") - before, stage >= 12 ? 1 : 0) << stage;
    }
}

TEST_F(IntroTest, SceneTwoIdlesAreDrawnFromTheSeededGenerator) {
    const char* const idles[] = {"stoi_ak47", "stoi_3", "stoi_4"};
    // Events are cleared so only this one frame's draws are compared.
    for (uint32_t seed : {1u, 77u, 4242u}) {
        world_.events.clear();
        g_Intro.StartScene(2);
        g_Intro.m_iStage = 1; // past the stage-0 starts
        // An unfinished t02 draws nothing, so the oracle skips it.
        world_.objects["t02"].finished = false;
        // Seeding right before the frame fixes which values Rand gives the intro.
        os::Srand(seed);
        Frame(0.01f);
        // The oracle: the same draws in the same order, t02 skipped.
        os::Srand(seed);
        std::vector<std::string> expected;
        for (const char* n : {"t01", "t06", "p104"}) {
            // Two draws per object: the idle by Rand() % 3, then a speed from the low 15 bits in
            // [0.9, 1.2), e.g. 16384 gives 0.9 + 0.5 * 0.3 = 1.05.
            const char* idle = idles[os::Rand() % 3];
            const float speed = 0.9f + float(os::Rand() & 0x7fff) / 32768.0f * 0.3f;
            char text[160];
            std::snprintf(text, sizeof text, "anim %s %s once 0.20 %.4f", n, idle, speed);
            expected.push_back(text);
        }
        std::vector<std::string> got;
        for (const auto& [frame, e] : world_.events)
            got.push_back(e);
        // Exact equality also proves the frame records nothing besides the three idles.
        EXPECT_EQ(got, expected) << seed;
    }
}

// ---- The dolly ---------------------------------------------------------------------------------

TEST_F(IntroTest, DollyMovesAtItsSpeedPastItsEndLookingAtTheTarget) {
    world_.objects["Cam0_0"].position = {100, 50, -20};
    world_.objects["Cam0_1"].position = {400, 10, 380};
    world_.objects["target0"].position = {-300, 0, 900};
    const glm::vec3 start(100, 50, -20), end(400, 10, 380), target(-300, 0, 900);
    g_Intro.StartScene(2);
    const float dt = 0.05f;
    // At 400 units per second each 0.05 s frame moves the eye 20 units along the start-to-end
    // direction.
    for (int frame = 1; frame <= 60; ++frame) { // 60 frames at 400 go 1200, past the end (503)
        Frame(dt);
        // The distance travelled is not clamped, so the expected eye keeps going past Cam0_1.
        const glm::vec3 eye = start + glm::normalize(end - start) * (400.0f * dt * float(frame));
        const glm::vec3 look = glm::normalize(target - eye);
        const math::Vec3& got = g_Camera.GetPosition();
        ASSERT_NEAR(got.x, eye.x, 0.02f) << frame;
        ASSERT_NEAR(got.y, eye.y, 0.02f) << frame;
        ASSERT_NEAR(got.z, eye.z, 0.02f) << frame;
        const math::Vec3& f = g_Camera.Orientation().forward;
        ASSERT_NEAR(f.x, look.x, 1e-4f) << frame;
        ASSERT_NEAR(f.y, look.y, 1e-4f) << frame;
        ASSERT_NEAR(f.z, look.z, 1e-4f) << frame;
    }
    // After 60 frames the camera is further from the start than the end point is.
    EXPECT_GT(
        glm::length(glm::vec3(g_Camera.GetPosition().x, g_Camera.GetPosition().y, g_Camera.GetPosition().z) -
                    start),
        glm::length(end - start));
}

// A zero-length path and a target on the eye are the cases where normalizing would divide by zero;
// the camera must stay put with a look direction free of NaN.
TEST_F(IntroTest, DollyOnOnePointStaysThereAndTargetOnTheEyeKeepsALookDirection) {
    world_.objects["Cam0_0"].position = {5, 5, 5};
    world_.objects["Cam0_1"].position = {5, 5, 5};
    world_.objects["target0"].position = {5, 5, 5};
    g_Intro.StartScene(2);
    Run(0.05f, 10);
    EXPECT_EQ(g_Camera.GetPosition(), (math::Vec3{5, 5, 5}));
    const math::Vec3& f = g_Camera.Orientation().forward;
    EXPECT_FALSE(std::isnan(f.x) || std::isnan(f.y) || std::isnan(f.z));
}

// The scene-2 dolly moves the camera first, so stage 3 of scene 1 must put it back on the socket
// rather than keep the dolly's place.
TEST_F(IntroTest, SceneOneAfterADollyKeepsTheSocketCamera) {
    world_.objects["Cam0_1"].position = {400, 0, 0};
    world_.objects["cam_scene_1"].position = {7, 8, 9};
    world_.objects["hero_scene_1"].finished = false;
    g_Intro.StartScene(2);
    Run(0.05f, 5);
    ASSERT_NE(g_Camera.GetPosition(), (math::Vec3{7, 8, 9}));
    g_Intro.StartScene(1);
    // 45 frames of 0.25 bring the clock to 11.25 s, past the 9.5 s line that starts stage 3.
    Run(0.25f, 45); // stage 3 from the third line (9.5 s) on
    ASSERT_EQ(g_Intro.m_iStage, 3);
    EXPECT_EQ(g_Camera.GetPosition(), (math::Vec3{7, 8, 9}));
}

// ---- Scene 3 ---------------------------------------------------------------------------------

TEST_F(IntroTest, ConsoleIntro3PlaysSceneThreeAndWaitsForTheHeroDialogue) {
    // Set beforehand so the end of the scene can be seen to clear it.
    WideScreen = true;
    g_Console.ExecLine("Intro 3");
    ASSERT_TRUE(g_Intro.m_bActive);
    ASSERT_EQ(g_Intro.m_iScene, 3);
    const float dt = 0.25f;
    Frame(dt);
    EXPECT_EQ(FrameOf("music music\\intro03.ogg"), 1);
    EXPECT_EQ(FrameOf("anim hero_scene_3 scena_3 loop 0.00 1.0000"), 1);
    EXPECT_EQ(FrameOf("anim ponton_scene_3 scena_3 loop"), 1);
    EXPECT_STREQ(g_Panel.m_szTypedCaption, "Later");
    EXPECT_EQ(CurrentFOV, 0.8f);
    Run(dt, 80);
    EXPECT_EQ(FrameOf("sound voices\\Dialogues\\it20.wav"), 1 + 5); // past 1.0
    EXPECT_EQ(FrameOf("dialogue i_start"), 6 + 17);                 // past 4.0
    EXPECT_EQ(g_Intro.m_iStage, 4) << "the dolly changed at 12.0, then the dialogue holds the scene";
    EXPECT_TRUE(g_Intro.m_bActive);
    // With the hero dialogue over, stage 4 goes on to the 1 s fade.
    world_.heroDialogue = false;
    Frame(dt);
    EXPECT_EQ(g_Intro.m_iStage, 5);
    EXPECT_EQ(g_Panel.m_fFadeOutSeconds, 1.0f);
    // Still running after eight more frames; the ninth loads the level, stops the music and clears
    // the letterbox and wide screen.
    Run(dt, 8);
    EXPECT_TRUE(g_Intro.m_bActive);
    Frame(dt);
    EXPECT_FALSE(g_Intro.m_bActive);
    EXPECT_EQ(FrameOf("world worlds\\level_01.w"), world_.frame);
    EXPECT_EQ(FrameOf("music stop"), world_.frame);
    EXPECT_FALSE(g_Panel.m_bSoftLetterbox);
    EXPECT_FALSE(WideScreen);
    // Scene 3 leaves the current field of view at 1.1, while FOV keeps the value SetUp gave.
    EXPECT_EQ(CurrentFOV, 1.1f);
    EXPECT_EQ(FOV, 1.23f);
}

// ---- The field of view and the camera ------------------------------------------------------------

TEST_F(IntroTest, TheCameraStepKeepsTheIntrosFieldOfViewOnlyWhileItRuns) {
    // Stage 9's 0.5 survives g_Camera.Update while the intro runs, and the camera goes back to FOV
    // once it stops.
    g_Intro.StartScene(2);
    Frame(0.05f);
    ASSERT_EQ(CurrentFOV, 1.0f);
    g_Intro.m_iStage = 9;
    Frame(0.05f);
    g_Camera.Update(0.05f);
    EXPECT_EQ(CurrentFOV, 0.5f);
    g_Intro.m_bActive = false;
    g_Camera.Update(0.05f);
    EXPECT_EQ(CurrentFOV, FOV);
}

// ---- Bad input ------------------------------------------------------------------------------------

TEST_F(IntroTest, AMissingDollyObjectLeavesTheCameraAndTheSceneGoesOn) {
    // With Cam0_1 gone Find returns null for it, so stage 1's dolly has no end point.
    world_.objects.erase("Cam0_1");
    g_Camera.SetPosition({1, 2, 3});
    g_Intro.StartScene(2);
    // Through 33 frames the camera keeps the position set above; it10 at 8.5 s still comes on
    // frame 34.
    Run(0.25f, 33); // up to stage 2, whose dolly has all its objects
    EXPECT_EQ(g_Camera.GetPosition(), (math::Vec3{1, 2, 3}));
    Run(0.25f, 7);
    EXPECT_EQ(FrameOf("sound voices\\Dialogues\\it10.wav"), 34);
    const std::vector<std::string> lines = support::LinesSince(kMark);
    // The missing object is reported once, not on every frame of the stage.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Intro: no object Cam0_1"), 1);
}

// name becomes the test's suffix, remove takes one thing out of the world and line is the start of
// the console line expected.
struct MissingCase {
    const char* name;
    std::function<void(FakeWorld&)> remove;
    const char* line;
};

class IntroMissing : public IntroTest, public ::testing::WithParamInterface<MissingCase> {};

// Whatever is missing, the lines keep their frames: IT01 on 25 and IT04 on 49 at 0.25 s a frame,
// and stage 3 is reached.
TEST_P(IntroMissing, GivesItsLineAndTheStagesKeepTheirTimes) {
    GetParam().remove(world_);
    world_.objects["hero_scene_1"].finished = false;
    g_Intro.StartScene(1);
    Run(0.25f, 60);
    EXPECT_TRUE(support::PrintedStartSince(kMark, GetParam().line));
    EXPECT_EQ(FrameOf("sound voices\\Dialogues\\IT01.wav"), 25);
    EXPECT_EQ(FrameOf("sound voices\\Dialogues\\IT04.wav"), 49);
    EXPECT_EQ(g_Intro.m_iStage, 3);
}

// The last argument names each instance by its case name, such as
// Intro/IntroMissing.Gives...Times/Music.
INSTANTIATE_TEST_SUITE_P(
    Intro, IntroMissing,
    ::testing::Values(MissingCase{"Animation",
                                  [](FakeWorld& w) {
                                      w.objects["hero_scene_1"].missingAnimations.insert("scena_1");
                                  },
                                  "hero_scene_1: no animation scena_1"},
                      MissingCase{"Music", [](FakeWorld& w) { w.missingFiles.insert("music\\intro01.ogg"); },
                                  "Intro: no music music\\intro01.ogg"},
                      MissingCase{"Object", [](FakeWorld& w) { w.objects.erase("cam_scene_1"); },
                                  "Intro: no object cam_scene_1"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
