// The arena on the program's own device with the test character and the
// descriptions of the characters' frame tests: each suite deriving from
// PostacArena opens it once; each test starts with the switches and answers
// of a running level and ends with its characters gone.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/EngineStart.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace support {

// SetUp prints this line at the start of each test, so Printed collects only the lines printed
// since that test began.
inline constexpr const char* kMark = "-- character frame test --";
// The frame time that Frame sets before each update.
constexpr float kArenaDt = 0.05f;

// Written into the data copy before the descriptions are loaded, so ramowy, ramowy_debug and
// bez_faz are defined for the tests; the default_faza of bez_faz names a phase that its own
// description does not define.
inline constexpr const char* kScript = R"(postac ramowy
model models\manekin\manekin.x
weapon Glock
anim_speed idzie 0.5
anim_speed Biegnie 1.5
anim_speed wstecz -2
anim_speed stoi_bez_tempa nan
default_faza stoi
faza stoi
animacja stoi
loop
faza drugi
animacja stoi
loop
faza estimate
animacja stoi
loop
faza strzela
animacja stoi
loop
strzal_hero 0.04
strzal_hero 1.0
faza kontakt
animacja stoi
loop
on_kontakt stoi
faza niesolidna
animacja stoi
loop
not_solid
faza jedzie
animacja stoi
loop
jedzie_na arena_platform
faza bot_stoi
bot
faza patrzy
animacja stoi
loop
obrot_do_gracza
faza na_mesh
animacja stoi
loop
obrot_do_mesha cel_obrotu
faza na_postac
animacja stoi
loop
obrot_do_postaci kolega
faza na_brak
animacja stoi
loop
obrot_do_mesha nie_ma_takiego
faza szybki
animacja stoi
loop
mod_obrotu 2
faza bez_mod
animacja stoi
loop
mod_obrotu 0
faza podniesiony
animacja stoi
loop
mod_y 24

postac ramowy_debug
model models\manekin\manekin.x
default_faza stoi
debug_position
faza stoi
animacja stoi
loop

postac bez_faz
model models\manekin\manekin.x
default_faza nie_ma
faza inna
animacja stoi
loop
)";

// Answers of the game layer the frame reads, set by each case.
struct GameAnswers {
    // The hook lambdas capture nothing, so the answers they return live in these statics, and
    // SetUp puts them back to a loaded level at frame 400.
    static inline bool justLoaded = false;
    static inline int32_t levelFrame = 400;
};

class PostacArena : public ::testing::Test {
  protected:
    // The order matters: Debug is saved first; the script is written into the data copy before the
    // descriptions are freed and loaded again; the arena world opens only if the engine started;
    // and the installed hooks are saved before the two answers are replaced.
    static void SetUpTestSuite() {
        debug_ = std::make_unique<support::Restore<uint32_t>>(Debug);
        data_ = std::make_unique<support::DataCopy>("postac_update");
        std::ofstream(data_->Dir() / "scripts" / "postacie" / "zz_ramowy.txt", std::ios::binary) << kScript;
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
        engine_ = std::make_unique<support::EngineOnDevice>("frame", 160, 120);
        if (engine_->Started()) g_Engine.StartWorld("worlds\\arena.w");
        hooks_ = actorhooks::Installed();
        actorhooks::Hooks h = hooks_;
        h.JustLoaded = [] { return GameAnswers::justLoaded; };
        h.LevelFrame = [] { return GameAnswers::levelFrame; };
        actorhooks::Install(h);
    }
    // Undoes the suite setup in reverse order, reloading the descriptions before the data copy is
    // removed.
    static void TearDownTestSuite() {
        actorhooks::Install(hooks_);
        engine_.reset();
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
        data_.reset();
        debug_.reset();
    }
    void SetUp() override {
        // If the engine did not start, every test stops here and reports the engine's error.
        ASSERT_TRUE(engine_->Started()) << engine_->Error();
        Debug = 0;
        GameAnswers::justLoaded = false;
        GameAnswers::levelFrame = 400;
        g_MainGame.m_iLevelFrame = 400;
        UpdateModels = true;
        UpdatePostacMgr = true;
        WideScreen = false;
        g_Engine.m_bScriptedCamera = 0;
        g_Camera.SetPosition({0, 64, 0});
        g_Player.m_vPosition = {0, 64, 0};
        g_Console.Print(kMark);
        // Clears every event slot so that events from an earlier test cannot reach this one.
        for (strEvent& e : g_PostacMgr.m_Events)
            e = strEvent();
    }
    void TearDown() override {
        UpdateModels = true;
        UpdatePostacMgr = true;
        WideScreen = false;
        // Deletes the characters each test made, while keeping the fake hero.
        for (strpostac& p : g_PostacMgr.m_Postacie)
            if (p.bUsed && !p.bFakeHero) g_PostacMgr.DeletePostac(&p);
        if (target_) g_Engine.DeleteObject(target_);
        target_ = nullptr;
    }

  public:
    // A character standing at the position in its first phase, with a
    // path node, animating.
    static strpostac* Make(const char* description, const char* name, math::Vec3 at = {0, 0, 256}) {
        // Returns nullptr if the description cannot be created; snprintf cuts the name down to fit
        // szName.
        strpostac* p = g_PostacMgr.CreatePostac(description, at, orientation());
        if (!p) return nullptr;
        std::snprintf(p->szName, sizeof p->szName, "%s", name);
        // FirstUpdate runs before SetFaza, and the character then gets the shared place_ and, if
        // its first object exists, an animating model.
        g_PostacMgr.FirstUpdate(p, nullptr);
        g_PostacMgr.SetFaza(p, "stoi");
        p->pPlace = &place_;
        if (p->hObjects[0]) p->hObjects[0]->bAnimate = 1;
        return p;
    }
    static void Frame() {
        g_Engine.m_fFrameTime = kArenaDt;
        g_PostacMgr.PostacMgrUpdate();
    }
    static std::string Printed() {
        // Each line since the mark is followed by a newline, including the last.
        std::string joined;
        for (const std::string& line : support::LinesSince(kMark))
            joined += line + "\n";
        return joined;
    }
    // True only for a non-null object with the lowest flag bit set.
    static bool Shown(const ObjectRecord* h) { return h && (h->dwFlags & 1); }
    // An object for the character to aim at, where it is known to stand.
    ObjectRecord* TargetAt(const math::Vec3& at, strpostac* p) {
        // The aim point is stored on the character; one marker object is made per test, moved on
        // later calls, and deleted in TearDown.
        p->vTargetPosition = at;
        if (!target_) {
            target_ = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0, at.data());
        }
        SetObjectPosition(target_, at);
        return target_;
    }

  protected:
    static inline std::unique_ptr<support::Restore<uint32_t>> debug_;
    static inline std::unique_ptr<support::DataCopy> data_;
    static inline std::unique_ptr<support::EngineOnDevice> engine_;
    static inline actorhooks::Hooks hooks_;
    static inline strPlace place_;
    ObjectRecord* target_ = nullptr;
};

} // namespace support
