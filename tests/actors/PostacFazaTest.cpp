// Characters entering and leaving the game, on the program's own device in
// the arena with the test character: the noise events, the phase switch's
// ordered steps and their edge cases, the bound on chains of switches, the
// phase's animation, the end of a phase, respawning, teleports and deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/scripts/GameAI.h"
#include "game/story/DialogueMgr.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/EngineStart.h"
#include "tests/support/FxInstances.h"
#include "tests/support/PanelShown.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace postac_faza_test {

namespace {

// ---- Noise events ---------------------------------------------------------------------------

TEST(PostacEvents, FillTheFirstFreeSlotWithEachArgumentInItsPlace) {
    auto mgr = std::make_unique<PostacMgr>();
    // The arguments are position, radius without a line, radius with a line, shot flag, seen
    // radius, frame count, active flag and kind. The stored frame count is one more than the one
    // given: 1 gives 2, 5 gives 6.
    mgr->AddEvent({1, 2, 3}, 840.0f, 1280.0f, 1, 2000.0f, 1, 1, 2);
    mgr->AddEvent({4, 5, 6}, 0.0f, 120.0f, 0, 240.0f, 5, 0, 0);
    const strEvent& shot = mgr->m_Events[0];
    EXPECT_EQ(shot.bUsed, 1);
    EXPECT_EQ(shot.vPosition, (math::Vec3{1, 2, 3}));
    EXPECT_EQ(shot.fRadiusNoLine, 840.0f);
    EXPECT_EQ(shot.fRadiusLine, 1280.0f);
    EXPECT_EQ(shot.bShot, 1);
    EXPECT_EQ(shot.fRadiusSeen, 2000.0f);
    EXPECT_EQ(shot.dwFrames, 2u) << "the count given plus one";
    EXPECT_EQ(shot.bActive, 1);
    EXPECT_EQ(shot.bKind, 2);
    const strEvent& laser = mgr->m_Events[1];
    EXPECT_EQ(laser.bActive, 0) << "a laser dot is heard, not noticed";
    EXPECT_EQ(laser.dwFrames, 6u);
    // A freed slot in the middle is the next one filled.
    mgr->m_Events[0].bUsed = 0;
    // Slot 0 is free again and slot 1 still holds the second event, so this event goes into slot 0
    // and slot 1 is left alone.
    mgr->AddEvent({7, 7, 7}, 1, 1, 0, 1, 1, 1, 4);
    EXPECT_EQ(mgr->m_Events[0].bKind, 4);
    EXPECT_EQ(mgr->m_Events[1].vPosition, (math::Vec3{4, 5, 6}));
}

TEST(PostacEvents, TheThirtySeventhIsDroppedAndClearEventsFreesAll) {
    auto mgr = std::make_unique<PostacMgr>();
    for (int i = 0; i < PostacMgr::MAX_EVENTS; ++i)
        mgr->AddEvent({float(i), 0, 0}, 1, 1, 0, 1, 1, 1, 0);
    // The table is full, so this event is dropped. Every slot keeps its own x from the loop.
    mgr->AddEvent({99, 0, 0}, 1, 1, 0, 1, 1, 1, 0);
    for (int i = 0; i < PostacMgr::MAX_EVENTS; ++i)
        EXPECT_EQ(mgr->m_Events[i].vPosition.x, float(i)) << i;
    // Once every slot is freed, the next event starts again at slot 0.
    mgr->ClearEvents();
    for (const strEvent& e : mgr->m_Events)
        EXPECT_EQ(e.bUsed, 0);
    mgr->AddEvent({5, 0, 0}, 1, 1, 0, 1, 1, 1, 0);
    EXPECT_EQ(mgr->m_Events[0].vPosition.x, 5.0f);
}

// ---- Characters in the arena ------------------------------------------------------------------

constexpr const char* kMark = "-- phase switch test --";

// The test descriptions, beside the demo's.
constexpr const char* kScript = R"(postac tester
model models\manekin\manekin.x
weapon Glock
default_faza stoi
faza stoi
animacja stoi
loop
faza stoi_wiele
animacja idzie
animacja biegnie_2
animacja celuje
faza stoi_3
animacja stoi_3
faza brak
animacja brak_takiej
animacja_up celuje
animacja_dn idzie
faza ostro
animacja idzie
no_interpolation
faza wszystko
animacja stoi
say hero0breath2
hero_dialogue rozmowa
sound_2D sounds\machine_hum.wav
FX krew_kropla
faza przy_gniezdzie
animacja stoi
FX krew_kropla granat
faza znika
self_delete
set znika_var
sound_2D sounds\machine_hum.wav
faza ukryta
animacja stoi
hide_weapon
faza do_srodka
animacja umiera
go_to_center
faza do_gniazda
animacja stoi
go_to_socket granat
faza do_braku
animacja stoi
go_to_socket nie_ma
faza niesie
animacja stoi
attach weapon arena_switch
faza zmienne
animacja stoi
set faza_var
unset inna_var
faza kaze
animacja stoi
setfaza0 stoi_3 drugi
setfaza1 ostro trzeci
faza patrol_nie
animacja idzie
patrol
faza ping
animacja stoi
setfaza0 pong tester
faza pong
animacja stoi
setfaza0 ping tester
setfaza1 ping tester
faza trwa
animacja stoi
czas_trwania 2
on_koniec stoi
faza petla
animacja stoi
loop
on_koniec ostro
faza koniec
animacja stoi
on_koniec ostro
faza koniec_widzi
animacja stoi
on_koniec ostro
on_koniec_widzi stoi_3
faza blizej
animacja stoi
do_gracza 500
on_closer stoi_3
on_closer_widzi brak
on_koniec ostro
faza wolne
animacja stoi
on_free_left stoi_3 0.5
on_free_right ostro 0.5
on_koniec brak
faza pusta
animacja stoi
faza niesie_kosz
animacja stoi
attach weapon kosz

postac bot
model models\manekin\manekin.x
default_faza bot_idz
faza bot_idz
bot
faza bot_szuka
bot
faza_estimate
faza bot_stoi
bot
patrol
faza estimate
bot

postac general_x
model models\manekin\manekin.x
default_faza stoi
faza stoi
animacja stoi

postac laserowiec
model models\manekin\manekin.x
weapon MP
default_faza stoi
faza stoi
animacja stoi
loop
)";

// Runs each test in the arena on the program's own 160 x 120 device. The test descriptions are
// loaded from a scratch data copy, and the console is marked before each test so only its own
// output is read.
class PostacFaza : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The allocation-tracking flag and Debug are captured here, before this function changes
        // them, and released last in TearDownTestSuite.
        tracking_ = std::make_unique<support::Restore<bool>>(g_bTrackAllocations);
        debug_ = std::make_unique<support::Restore<uint32_t>>(Debug);
        data_ = std::make_unique<support::DataCopy>("postac_faza");
        // The script is written into the scratch copy's character folder before LoadPostacie reads
        // the descriptions.
        std::ofstream(data_->Dir() / "scripts" / "postacie" / "zz_faza.txt", std::ios::binary) << kScript;
        g_bTrackAllocations = true;
        // Tracking is on and the counts are cleared, so the deletion test can compare the
        // strpostac count with its own starting value.
        g_Debug.ClearAllocations();
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
        engine_ = std::make_unique<support::EngineOnDevice>("phases", 160, 120);
        // The world is started only if the device came up. Otherwise SetUp fails each test with
        // the engine's error.
        if (engine_->Started()) g_Engine.StartWorld("worlds\\arena.w");
    }
    static void TearDownTestSuite() {
        // Torn down in reverse order: the engine goes first, then the descriptions are reloaded
        // and the data copy and saved globals are released.
        engine_.reset();
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
        data_.reset();
        debug_.reset();
        tracking_.reset();
    }
    support::TextTableLoaded texts_;
    void SetUp() override {
        ASSERT_TRUE(engine_->Started()) << engine_->Error();
        // Debug 2 makes SetFaza trace its steps to the console, where Printed reads them.
        Debug = 2;
        g_MainGame.m_iLevelFrame = 400;
        g_Console.Print(kMark);
        // No effect instance is left from an earlier test, so the effect counts start at zero.
        KillFx();
    }
    void TearDown() override {
        // Deletes every used character except the fake hero, so each test starts with only the
        // characters it makes.
        for (strpostac& p : g_PostacMgr.m_Postacie)
            if (p.bUsed && !p.bFakeHero) g_PostacMgr.DeletePostac(&p);
    }

  public:
    static void KillFx() {
        // Frees live instances one at a time by clearing bInUse, until none of that effect is
        // left.
        while (FxInstance* fx = support::FirstLiveFx("krew_kropla"))
            fx->bInUse = 0;
    }
    // A character of the description standing at the position with its model.
    static strpostac* Make(const char* description, const char* name, math::Vec3 at = {0, 0, 256}) {
        // The default position (0, 0, 256) is the one the missing-socket case expects to stay
        // unchanged.
        strpostac* p = g_PostacMgr.CreatePostac(description, at, orientation());
        if (!p) return nullptr;
        // snprintf cuts a name that is too long at the buffer's size.
        std::snprintf(p->szName, sizeof p->szName, "%s", name);
        g_PostacMgr.FirstUpdate(p, nullptr);
        return p;
    }
    static std::string Printed() {
        // Only lines after the last mark are joined, one per line with a newline. Printing kMark
        // again starts a new window.
        std::string joined;
        for (const std::string& line : support::LinesSince(kMark))
            joined += line + "\n";
        return joined;
    }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        // The search resumes one character past each hit, so overlapping matches are counted: "aa"
        // in "aaa" gives 2.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // "(none)" keeps STREQ away from a null phase.
    static const char* Phase(const strpostac* p) { return p->pFaza ? p->pFaza->name : "(none)"; }
    static bool ChannelPlays(strpostac* p, const char* animation) {
        // Looks only at the first model's skin channels and matches them by animation name.
        ESkinMesh* skin = p->hObjects[0]->SkinMesh();
        for (const AnimationChannel& c : skin->m_Channels)
            if (std::strcmp(c.szAnimationName, animation) == 0) return true;
        return false;
    }

  protected:
    static inline std::unique_ptr<support::Restore<bool>> tracking_;
    static inline std::unique_ptr<support::Restore<uint32_t>> debug_;
    static inline std::unique_ptr<support::DataCopy> data_;
    static inline std::unique_ptr<support::EngineOnDevice> engine_;
};

// One switch and what it must have left.
struct SwitchCase {
    // The case name gtest uses for the parameter.
    const char* name;
    // The phase switched to under test.
    const char* phase;
    std::function<void(strpostac*)> before; // may be empty
    // Runs after the switch with the console text since the mark.
    std::function<void(strpostac*, const std::string& printed)> check;
};

// Lets gtest print a case by its name instead of the struct's bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

// Where the socket was before the switch moved the model.
math::Vec3 socketBefore;

class PhaseSwitch : public PostacFaza, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PhaseSwitch, LeavesWhatItsOrdersAsk) {
    const SwitchCase& c = GetParam();
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->hObjects[0], nullptr);
    g_PostacMgr.SetFaza(p, "stoi");
    ASSERT_STREQ(Phase(p), "stoi");
    // The mark is printed after the setup switch to stoi, so Printed holds only the before step
    // and the switch under test.
    g_Console.Print(kMark);
    if (c.before) c.before(p);
    g_PostacMgr.SetFaza(p, c.phase);
    c.check(p, Printed());
}

const SwitchCase kSwitches[] = {
    {"TheActivePhaseSetAgainRunsEveryOrderAgain", "wszystko",
     [](strpostac* p) {
         // Clears earlier subtitles, so the shown text must come from these switches.
         support::ClearPanelText();
         // The before step already switches to wszystko once, so the case's switch is the second.
         // Counts of 2 show each order ran on both.
         g_PostacMgr.SetFaza(p, "wszystko");
     },
     [](strpostac* p, const std::string& printed) {
         EXPECT_STREQ(p->pFaza->name, "wszystko");
         EXPECT_TRUE(support::TextShown(g_TextMgr.GetText(">hero0breath2"))) << "the line's subtitle";
         EXPECT_EQ(PostacFaza::Count(printed, " Sound2D: sounds\\machine_hum.wav"), 2u) << printed;
         EXPECT_EQ(PostacFaza::Count(printed, "Uruchamiam hero dialogue \"rozmowa\""), 2u) << printed;
         EXPECT_EQ(support::LiveFx("krew_kropla") >= 2, true);
     }},
    {"AMissingPhaseIsNamedAndSuspends",
     "nie_ma_takiej",
     {},
     [](strpostac* p, const std::string& printed) {
         EXPECT_NE(printed.find("Nie znaleziono fazy \"nie_ma_takiej\" u postaci tester"), std::string::npos)
             << printed;
         EXPECT_EQ(p->bSuspended, 1);
         EXPECT_STREQ(p->pFaza->name, "stoi");
         // The phase held when the switch failed is stored as the suspended phase.
         EXPECT_STREQ(p->szSuspendedPhase, "stoi");
     }},
    {"ASelfDeletingPhaseNeitherActivatesNorSounds",
     "znika",
     {},
     [](strpostac* p, const std::string& printed) {
         EXPECT_EQ(p->bDeleteRequested, 1);
         EXPECT_STREQ(p->pFaza->name, "stoi");
         EXPECT_EQ(printed.find("Sound2D"), std::string::npos) << printed;
         EXPECT_TRUE(g_GameAI.TestVariable("znika_var")) << "the variable comes before the deletion";
     }},
    {"APartnerRunEndsTheSwitchBeforeItTakes", "ostro", [](strpostac* p) { p->bPartnerRun = 1; },
     [](strpostac* p, const std::string&) { EXPECT_STREQ(p->pFaza->name, "stoi"); }},
    {"ASuspendedCharacterKeepsItsPhase", "ostro",
     [](strpostac* p) {
         p->bSuspended = 1;
         // A non-zero time, so its reset to 0 shows the switch ran its first steps even though the
         // phase stayed.
         p->fTimeInPhase = 5;
     },
     [](strpostac* p, const std::string&) {
         EXPECT_STREQ(p->pFaza->name, "stoi");
         EXPECT_EQ(p->fTimeInPhase, 0.0f) << "the steps before the activation ran";
     }},
    {"FailuresPastTheLimitSuspend", "ostro", [](strpostac* p) { p->dwFailedEstimates = 4; },
     [](strpostac* p, const std::string&) {
         EXPECT_EQ(p->bSuspended, 1);
         EXPECT_STREQ(p->pFaza->name, "stoi");
     }},
    {"FailuresAtTheLimitDoNot", "ostro", [](strpostac* p) { p->dwFailedEstimates = 3; },
     [](strpostac* p, const std::string&) {
         EXPECT_EQ(p->bSuspended, 0);
         EXPECT_STREQ(p->pFaza->name, "ostro");
     }},
    {"GoToCenterMovesTheCharacterToItsRootNode",
     "do_srodka",
     {},
     [](strpostac* p, const std::string&) {
         math::Vec3 root;
         ASSERT_TRUE(GetObjectNodePosition(p->hObjects[0], "Bip01", &root));
         EXPECT_NEAR(p->vPosition.x, root.x, 1e-3f);
         EXPECT_NEAR(p->vPosition.z, root.z, 1e-3f);
         // The path's first point follows the move, so the character does not walk back from its
         // old position.
         EXPECT_EQ(p->vPathPoints[0], p->vPosition);
         EXPECT_EQ(p->pFaza->no_interpolation, 1) << "set on the phase record";
     }},
    {"GoToCenterWithoutTheRootNodeSaysSo", "do_srodka",
     [](strpostac* p) {
         // A plain mesh has no nodes.
         static math::Vec3 at{0, 0, 256};
         // The real model is parked in slot 1 while a plain marker, which has no Bip01, takes slot
         // 0. The check swaps them back and deletes the marker.
         p->hObjects[1] = p->hObjects[0];
         p->hObjects[0] = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0, at.data());
         // A position of no meaning, so any move would show.
         p->vPosition = {1, 2, 3};
     },
     [](strpostac* p, const std::string& printed) {
         EXPECT_NE(printed.find("Go to center: nie znalazlem Bip01 dla tester"), std::string::npos)
             << printed;
         EXPECT_EQ(p->vPosition, (math::Vec3{1, 2, 3}));
         g_Engine.DeleteObject(p->hObjects[0]);
         p->hObjects[0] = p->hObjects[1];
         p->hObjects[1] = nullptr;
     }},
    {"GoToSocketMovesTheCharacterToTheSocket", "do_gniazda",
     [](strpostac* p) {
         orientation o;
         // The socket is read before the switch, because the switch moves the model and the socket
         // with it.
         ASSERT_TRUE(ReadObjectSocket(p->hObjects[0], "granat", &socketBefore, &o));
     },
     [](strpostac* p, const std::string& printed) {
         EXPECT_NEAR(p->vPosition.x, socketBefore.x, 1e-3f);
         EXPECT_NEAR(p->vPosition.y, socketBefore.y, 1e-3f);
         EXPECT_NEAR(p->vPosition.z, socketBefore.z, 1e-3f);
         EXPECT_EQ(p->hObjects[0]->vPosition, p->vPosition);
         EXPECT_NE(printed.find("Jest socket OK"), std::string::npos);
     }},
    {"AMissingSocketLeavesTheCharacterWhereItWas",
     "do_braku",
     {},
     [](strpostac* p, const std::string& printed) {
         // Make's default position, unchanged.
         EXPECT_EQ(p->vPosition, (math::Vec3{0, 0, 256}));
         EXPECT_NE(printed.find("Socketa nie znaleziono!"), std::string::npos);
     }},
    {"TheWeaponIsHiddenAndShownAgain",
     "ukryta",
     {},
     [](strpostac* p, const std::string&) {
         ASSERT_NE(p->hWeapon, nullptr);
         // Bit 1 of the weapon's flags is cleared while hidden and set again when the next phase
         // has no hide order.
         EXPECT_EQ(p->hWeapon->dwFlags & 1u, 0u);
         g_PostacMgr.SetFaza(p, "stoi");
         EXPECT_EQ(p->hWeapon->dwFlags & 1u, 1u);
     }},
    {"AnObjectIsCarriedAndReleased",
     "niesie",
     {},
     [](strpostac* p, const std::string&) {
         ObjectRecord* h = g_Engine.FindObjectByName("arena_switch");
         ASSERT_NE(h, nullptr);
         EXPECT_EQ(p->hAttached, h);
         EXPECT_EQ(h->bCarried, 1);
         EXPECT_EQ(h->hCarrier, p->hObjects[0]);
         EXPECT_STREQ(h->szCarrierSocket, "weapon");
         // The expected flags depend on whether shadows are drawn.
         EXPECT_EQ(h->dwFlags2, DrawShadows ? 0x20211000u : 0x38211000u);
         EXPECT_STREQ(p->szAttachPhase, "niesie");
         // Leaving the phase releases the carried object: the carry flag, the carrier and the
         // character's handle are all cleared.
         g_PostacMgr.SetFaza(p, "stoi");
         EXPECT_EQ(h->bCarried, 0);
         EXPECT_EQ(h->hCarrier, nullptr);
         EXPECT_EQ(p->hAttached, nullptr);
     }},
    {"AnEffectStartsThirtyTwoAboveTheCharacter",
     "wszystko",
     {},
     [](strpostac* p, const std::string&) {
         FxInstance* fx = support::FirstLiveFx("krew_kropla");
         ASSERT_NE(fx, nullptr);
         // An effect without a socket starts 32 above the character's position.
         EXPECT_EQ(g_FxMgr.Cold(*fx).vStartPosition, p->vPosition + math::Vec3(0, 32, 0));
         fx->bInUse = 0;
     }},
    {"AnEffectAtASocketStartsThere",
     "przy_gniezdzie",
     {},
     [](strpostac* p, const std::string&) {
         FxInstance* fx = support::FirstLiveFx("krew_kropla");
         ASSERT_NE(fx, nullptr);
         math::Vec3 at;
         orientation o;
         ASSERT_TRUE(ReadObjectSocket(p->hObjects[0], "granat", &at, &o));
         EXPECT_EQ(g_FxMgr.Cold(*fx).vStartPosition, at);
         fx->bInUse = 0;
     }},
    {"VariablesAreSetAndCleared", "zmienne", [](strpostac*) { g_GameAI.SetVariable("inna_var", nullptr); },
     [](strpostac*, const std::string&) {
         EXPECT_TRUE(g_GameAI.TestVariable("faza_var"));
         EXPECT_FALSE(g_GameAI.TestVariable("inna_var"));
     }},
    {"BothOrdersSwitchTheirCharacters", "kaze",
     [](strpostac*) {
         // Named drugi and trzeci, the characters that kaze's two setfaza orders address.
         strpostac* second = PostacFaza::Make("tester", "drugi");
         strpostac* third = PostacFaza::Make("tester", "trzeci");
         g_PostacMgr.SetFaza(second, "stoi");
         g_PostacMgr.SetFaza(third, "stoi");
     },
     [](strpostac*, const std::string& printed) {
         // FindByName's second argument is true, as the test passes it.
         EXPECT_STREQ(PostacFaza::Phase(g_PostacMgr.FindByName("drugi", true)), "stoi_3");
         EXPECT_STREQ(PostacFaza::Phase(g_PostacMgr.FindByName("trzeci", true)), "ostro");
         EXPECT_NE(printed.find("Ustawiam postaci drugi faze stoi_3"), std::string::npos) << printed;
     }},
    {"APatrolWithoutARouteFallsBackToTheDefault",
     "patrol_nie",
     {},
     [](strpostac* p, const std::string&) {
         EXPECT_STREQ(p->pFaza->name, "stoi");
         // The fallback to the default phase leaves the character standing, not walking.
         EXPECT_EQ(p->bWalkingPath, 0) << "a node without neighbours leaves nowhere to walk";
     }},
};

INSTANTIATE_TEST_SUITE_P(Orders, PhaseSwitch, ::testing::ValuesIn(kSwitches),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Bots and the bound on chains ---------------------------------------------------------------

TEST_F(PostacFaza, ABotIdleUnderFourSecondsLandsInBotStoiWhichIsNeverRedirected) {
    strpostac* p = Make("bot", "bot");
    ASSERT_NE(p, nullptr);
    // bot_stoi patrols without a route and falls back to the default,
    // which redirects to bot_stoi again: the chain must end.
    p->bBot = 1;
    // A bot timer of 5 is past the four seconds, so bot_idz is taken as asked.
    p->fBotTimer = 5.0f;
    g_PostacMgr.SetFaza(p, "bot_idz");
    EXPECT_STREQ(Phase(p), "bot_idz") << "idle long enough";
    // A bot timer of 1 is under four seconds. bot_szuka is an estimate phase, so it is still kept.
    p->fBotTimer = 1.0f;
    g_PostacMgr.SetFaza(p, "bot_szuka");
    EXPECT_STREQ(Phase(p), "bot_szuka") << "an estimate phase is never redirected";
    g_Console.Print(kMark);
    // bot_idz is now redirected to bot_stoi. Its patrol has no route, so it falls back to the
    // default bot_idz, and the chain is cut with one line.
    g_PostacMgr.SetFaza(p, "bot_idz");
    const std::string printed = Printed();
    EXPECT_EQ(Count(printed, "SetFaza: too deep a chain of phase switches, dropped: bot"), 1u) << printed;
    // The depth and the cut flag are back to zero, so the next switch starts a fresh chain.
    EXPECT_EQ(g_PostacMgr.m_iSetFazaDepth, 0);
    EXPECT_EQ(g_PostacMgr.m_bSetFazaChainCut, 0);
}

TEST_F(PostacFaza, TwoCharactersSettingEachOthersPhasesEndWithOneLine) {
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, "ping");
    const std::string printed = Printed();
    EXPECT_EQ(Count(printed, "SetFaza: too deep a chain of phase switches"), 1u) << printed;
    // 16 switches deep and no more, though "pong" orders two at each level.
    EXPECT_LE(Count(printed, "PostacMgr.SetFaza("), 16u + 15u);
    EXPECT_EQ(g_PostacMgr.m_iSetFazaDepth, 0);
    // The next switch is not cut.
    g_PostacMgr.SetFaza(p, "ostro");
    EXPECT_STREQ(Phase(p), "ostro");
}

// ---- The phase's animation ------------------------------------------------------------------------

TEST_F(PostacFaza, ThePhasesAnimationIsOneOfItsNamesAtRandomAndStoi3IsStoi4HalfTheTime) {
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    int seen[3] = {}, stoi4 = 0;
    const char* names[3] = {"idzie", "biegnie_2", "celuje"};
    // 90 seeds: each of the three names must come up more than 15 times, and together they must
    // account for all 90.
    for (uint32_t seed = 0; seed < 90; ++seed) {
        os::Srand(seed);
        g_PostacMgr.SetFaza(p, "stoi_wiele");
        for (int i = 0; i < 3; ++i)
            seen[i] += std::strcmp(p->szAnimation, names[i]) == 0;
        g_PostacMgr.SetFaza(p, "stoi_3");
        stoi4 += std::strcmp(p->szAnimation, "stoi_4") == 0;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(seen[i], 15) << names[i];
    }
    EXPECT_EQ(seen[0] + seen[1] + seen[2], 90);
    // stoi_3 becomes stoi_4 about half the time: between 25 and 65 of 90.
    EXPECT_GT(stoi4, 25);
    EXPECT_LT(stoi4, 65);
}

TEST_F(PostacFaza, ASuspendedCharacterLooksAroundFromACrouch) {
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, "stoi");
    int left = 0;
    for (uint32_t seed = 0; seed < 60; ++seed) {
        os::Srand(seed);
        // Cleared each round, since Suspend leaves an already suspended character as it is.
        p->bSuspended = 0;
        g_PostacMgr.Suspend(p);
        ASSERT_EQ(p->bSuspended, 1);
        left += std::strcmp(p->szAnimation, "rozglada_sie_z_kucania_lewa") == 0;
        EXPECT_TRUE(std::strcmp(p->szAnimation, "rozglada_sie_z_kucania_lewa") == 0 ||
                    std::strcmp(p->szAnimation, "rozglada_sie_z_kucania_prawa") == 0)
            << p->szAnimation;
        EXPECT_EQ(p->bAnimationLoop, 0);
    }
    // Left and right about equally: between 30 and 52 of 60.
    EXPECT_GT(left, 30);
    EXPECT_LT(left, 52);
    // Dead or already suspended characters are left as they are.
    p->fSuspendTimer = 7;
    g_PostacMgr.Suspend(p);
    EXPECT_EQ(p->fSuspendTimer, 7.0f);
}

TEST_F(PostacFaza, AMissingAnimationIsNamedAndTheUpperAndLowerOnesPlay) {
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, "brak");
    // The missing animation is named, yet the phase's upper and lower animations still start on
    // their channels.
    EXPECT_NE(Printed().find("tester nie ma animacji \"brak_takiej"), std::string::npos) << Printed();
    EXPECT_TRUE(ChannelPlays(p, "celuje"));
    EXPECT_TRUE(ChannelPlays(p, "idzie"));
    // No phase animation counts as played when its name was not found.
    EXPECT_EQ(p->bPhaseAnimationPlayed, 0);
}

TEST_F(PostacFaza, NoInterpolationStartsTheAnimationWithoutABlend) {
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, "stoi_wiele");
    // An ordinary switch blends over 0.2.
    EXPECT_NE(Printed().find("fInterpolation == 0.200000"), std::string::npos);
    g_Console.Print(kMark);
    g_PostacMgr.SetFaza(p, "ostro");
    EXPECT_NE(Printed().find("fInterpolation == 0.000000"), std::string::npos);
    g_Console.Print(kMark);
    // With state timer 1 at 2.5, even a phase without no_interpolation starts its animation
    // without a blend.
    p->fAnimStateTimers[1] = 2.5f;
    g_PostacMgr.SetFaza(p, "stoi_wiele");
    EXPECT_NE(Printed().find("fInterpolation == 0.000000"), std::string::npos) << "a long-held state cuts";
}

TEST_F(PostacFaza, AnUnarmedCharacterRunsWithoutTheWeaponRuns) {
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    char out[64];
    ASSERT_NE(p->pHeldItem, nullptr);
    // While armed, the weapon run is used as asked.
    g_PostacMgr.ResolveRunAnimation(p, out, sizeof out, "biegnie_bron_celujac");
    EXPECT_STREQ(out, "biegnie_bron_celujac");
    p->pHeldItem = nullptr;
    int two = 0;
    // Unarmed, both weapon runs become biegnie_2 or biegnie_3. Over 80 draws biegnie_2 must fall
    // between 20 and 60.
    for (const char* wanted : {"biegnie_bron_celujac", "biegnie_bron_przed_soba"})
        for (uint32_t seed = 0; seed < 40; ++seed) {
            os::Srand(seed);
            g_PostacMgr.ResolveRunAnimation(p, out, sizeof out, wanted);
            EXPECT_TRUE(std::strcmp(out, "biegnie_2") == 0 || std::strcmp(out, "biegnie_3") == 0) << out;
            two += std::strcmp(out, "biegnie_2") == 0;
        }
    EXPECT_GT(two, 20);
    EXPECT_LT(two, 60);
    // A name that is not a weapon run passes through unchanged.
    g_PostacMgr.ResolveRunAnimation(p, out, sizeof out, "idzie");
    EXPECT_STREQ(out, "idzie");
}

// ---- The end of a phase ----------------------------------------------------------------------------

struct EndCase {
    const char* name;
    const char* phase;
    std::function<void(strpostac*)> before;
    // The phase expected after EndOfAnimation. The same phase means nothing happened.
    const char* next; // the phase after EndOfAnimation; the same phase: nothing happened
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class PhaseEnd : public PostacFaza, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PhaseEnd, PicksTheNextPhase) {
    const EndCase& c = GetParam();
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    // The test starts from the case's phase and checks that it was actually entered.
    g_PostacMgr.SetFaza(p, c.phase);
    ASSERT_STREQ(Phase(p), c.phase);
    if (c.before) c.before(p);
    g_PostacMgr.EndOfAnimation(p);
    EXPECT_STREQ(Phase(p), c.next);
}

// For blizej (do_gracza 500): a distance of 400 gives on_closer, 600 gives on_koniec, and 500
// while seen gives on_closer_widzi. So exactly 500 counts as closer. trwa lasts 2: at 1.5 it
// stays, at 2.5 it ends.
const EndCase kEnds[] = {
    {"ALoopNeverEnds", "petla", {}, "petla"},
    {"ADyingCharacterDoesNothing", "koniec", [](strpostac* p) { p->bDead = 1; }, "koniec"},
    {"AWaitingCharacterDoesNothing", "koniec", [](strpostac* p) { p->bWaitForAnimation = 1; }, "koniec"},
    {"ADurationNotYetPassedKeepsThePhase", "trwa", [](strpostac* p) { p->fTimeInPhase = 1.5f; }, "trwa"},
    {"ADurationPassedEndsIt", "trwa", [](strpostac* p) { p->fTimeInPhase = 2.5f; }, "stoi"},
    {"OnKoniec", "koniec", {}, "ostro"},
    {"OnKoniecWidziWhenSeen", "koniec_widzi", [](strpostac* p) { p->bSeesTarget = 1; }, "stoi_3"},
    {"OnKoniecWhenNotSeen", "koniec_widzi", {}, "ostro"},
    {"CloserWithinReach", "blizej", [](strpostac* p) { p->fDistanceToPlayer = 400; }, "stoi_3"},
    {"CloserBeyondReach", "blizej", [](strpostac* p) { p->fDistanceToPlayer = 600; }, "ostro"},
    {"CloserSeenWithinReach", "blizej",
     [](strpostac* p) {
         p->fDistanceToPlayer = 500;
         p->bSeesTarget = 1;
     },
     "brak"},
    {"NothingLeftGivesTheDefault", "pusta", {}, "stoi"},
    {"NothingLeftPastTheFailureLimitSuspends", "pusta", [](strpostac* p) { p->dwFailedEstimates = 4; },
     "pusta"},
};

INSTANTIATE_TEST_SUITE_P(Lists, PhaseEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacFaza, FreeSidesAreTakenAgainstTheirDraws) {
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    // u then v, each rand() / 32768: a free left side wins when its value
    // 0.5 is above v, a free right one when 0.5 is above u.
    int left = 0, right = 0, rest = 0;
    for (uint32_t k = 0; k < 80; ++k) {
        // Seeds spread apart, so the draws cover all three outcomes.
        const uint32_t seed = k * 7919 + 13;
        os::Srand(seed);
        // The two draws are read here, then replayed by reseeding before EndOfPhase.
        const float u = float(os::Rand()) / 32768.0f, v = float(os::Rand()) / 32768.0f;
        g_PostacMgr.SetFaza(p, "wolne");
        p->bFreeLeft = p->bFreeRight = 1;
        os::Srand(seed);
        g_PostacMgr.EndOfPhase(p);
        // Left is tested first against v, then right against u. Only when neither wins does the
        // end list's brak follow.
        const char* expected = v < 0.5f ? "stoi_3" : u < 0.5f ? "ostro" : "brak";
        EXPECT_STREQ(Phase(p), expected) << seed;
        left += v < 0.5f;
        right += v >= 0.5f && u < 0.5f;
        rest += v >= 0.5f && u >= 0.5f;
    }
    // Each branch must occur at least once, or the loop proves nothing about it.
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_GT(rest, 0);
    // Not free: the end list.
    g_PostacMgr.SetFaza(p, "wolne");
    p->bFreeLeft = p->bFreeRight = 0;
    // With neither side free, the end list applies: on_koniec brak.
    g_PostacMgr.EndOfPhase(p);
    EXPECT_STREQ(Phase(p), "brak");
}

// Where the phase ends, its free sides come from the path graph: a
// neighbour of the character's node a quarter turn left or right of the
// target, while the player is far enough.
struct FreeSideCase {
    const char* name;
    // The neighbour slot filled with a node. -1 means the character has no node.
    int neighbourSlot; // -1: no node at all
    // Set as the player distance: 4000 allows a free side, 3000 is too near.
    float playerDistance;
    // The phase expected after EndOfAnimation.
    const char* next;
};

void PrintTo(const FreeSideCase& c, std::ostream* os) {
    *os << c.name;
}

class FreeSide : public PostacFaza, public ::testing::WithParamInterface<FreeSideCase> {};

TEST_P(FreeSide, IsReadFromThePathGraphWhereThePhaseEnds) {
    const FreeSideCase& c = GetParam();
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    // Local nodes: here holds only the neighbour under test, there is the neighbour itself.
    strPlace here, there;
    // Draws under which either free side wins: u and v both below 0.5.
    uint32_t seed = 1;
    // Finds the first seed whose two draws are both below 0.5, so whichever side is free wins its
    // draw.
    for (;; ++seed) {
        os::Srand(seed);
        const float u = float(os::Rand()) / 32768.0f, v = float(os::Rand()) / 32768.0f;
        if (u < 0.5f && v < 0.5f) break;
    }
    g_PostacMgr.SetFaza(p, "wolne");
    p->vTargetPosition = p->vPosition + math::Vec3{0, 0, 500}; // slot 0: left is 6, right 2
    p->fDistanceToPlayer = c.playerDistance;
    p->bPhaseAnimationPlayed = 1;
    if (c.neighbourSlot >= 0) {
        here.pNeighbours[c.neighbourSlot] = &there;
        p->pPlace = &here;
    }
    os::Srand(seed);
    g_PostacMgr.EndOfAnimation(p);
    EXPECT_STREQ(Phase(p), c.next);
    // The character is unhooked from the local node before it goes out of scope.
    p->pPlace = nullptr;
}

const FreeSideCase kFreeSides[] = {
    {"ANeighbourOnTheLeft", 6, 4000, "stoi_3"},
    {"ANeighbourOnTheRight", 2, 4000, "ostro"},
    {"ANeighbourOnlyAhead", 0, 4000, "brak"},
    {"ThePlayerTooNear", 6, 3000, "brak"},
    {"NoNode", -1, 4000, "brak"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FreeSide, ::testing::ValuesIn(kFreeSides),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacFaza, BotsEndingTheirRunEarlyStandAndEstimateWaitsForTheRoute) {
    strpostac* p = Make("bot", "bot");
    ASSERT_NE(p, nullptr);
    p->bBot = 1;
    // A bot timer of 10 lets the switch to estimate stand.
    p->fBotTimer = 10.0f;
    g_PostacMgr.SetFaza(p, "estimate");
    ASSERT_STREQ(Phase(p), "estimate");
    p->fTimeInPhase = 2.0f;
    // Unseen, the route is waited for 3 s, so a time of 2 keeps the phase.
    g_PostacMgr.EndOfAnimation(p);
    EXPECT_STREQ(Phase(p), "estimate") << "unseen: 3 s";
    p->fTimeInPhase = 3.5f;
    p->bSeesTarget = 1;
    g_PostacMgr.EndOfAnimation(p);
    // Seen, the wait is 6 s, so 3.5 still keeps it.
    EXPECT_STREQ(Phase(p), "estimate") << "seen: 6 s";
    p->fTimeInPhase = 6.5f;
    p->fBotTimer = 0.5f;
    g_Console.Print(kMark);
    // Past 6 s with a bot timer under a second, the run's end is caught and the bot stands in
    // bot_stoi.
    g_PostacMgr.EndOfAnimation(p);
    EXPECT_STREQ(Phase(p), "bot_stoi");
    EXPECT_NE(Printed().find("bot - przechwycono koniec biegu bota!"), std::string::npos);
}

// ---- Respawning, teleports, deletion ---------------------------------------------------------------

TEST_F(PostacFaza, ARespawnedCharacterTakesItsRespawnersNamePathAndStartPhase) {
    static math::Vec3 at{128, 0, 320};
    ObjectRecord* respawner = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0, at.data());
    ASSERT_NE(respawner, nullptr);
    SetObjectName(respawner, "spawn_a");
    // No respawn data: nothing.
    EXPECT_EQ(g_PostacMgr.RespawnCharacter("tester", at, orientation(), "ostro", respawner), nullptr);
    respawner->pAction = new ObjectAction();
    // A path of one node where the respawner stands.
    respawner->pRespawnPath = g_PathMgr.NewPath();
    respawner->pRespawnPlace = g_PathMgr.NewPlace(respawner->pRespawnPath);
    respawner->pRespawnPlace->vPosition = at;
    orientation o;
    // Facing +x, which the new character's facing must follow.
    o.InitDirection(math::Vec3{1, 0, 0});
    strpostac* p = g_PostacMgr.RespawnCharacter("tester", at, o, "ostro", respawner);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->szName, "spawn_a");
    EXPECT_STREQ(Phase(p), "ostro");
    EXPECT_EQ(p->hRespawner, respawner);
    EXPECT_EQ(p->pPath, respawner->pRespawnPath);
    EXPECT_EQ(p->pPlace, respawner->pRespawnPlace);
    EXPECT_EQ(p->fRespawnTimers[0], 10.0f);
    EXPECT_NEAR(p->vFacing.x, 1.0f, 1e-5f);
    ASSERT_NE(p->hObjects[0], nullptr);
    EXPECT_EQ(p->hObjects[0]->bAnimate, 1);
    EXPECT_EQ(p->hObjects[0]->vPosition, at);
    // Health is the description's HP when the kind is not armoured.
    EXPECT_EQ(p->fHealth, p->pDsc->HP) << "not armoured";
    // Without a starting phase, the description's default.
    strpostac* q = g_PostacMgr.RespawnCharacter("tester", at, o, "", respawner);
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(Phase(q), "stoi");
    // An armoured kind gets 300, unless it is a general.
    g_PostacMgr.FindDescription("tester")->zbrojny_extra = 1;
    g_PostacMgr.FindDescription("general_x")->zbrojny_extra = 1;
    strpostac* armoured = g_PostacMgr.RespawnCharacter("tester", at, o, "", respawner);
    strpostac* general = g_PostacMgr.RespawnCharacter("general_x", at, o, "", respawner);
    // The flags are cleared right away, so later tests see the descriptions unchanged.
    g_PostacMgr.FindDescription("tester")->zbrojny_extra = 0;
    g_PostacMgr.FindDescription("general_x")->zbrojny_extra = 0;
    ASSERT_TRUE(armoured && general);
    EXPECT_EQ(armoured->fHealth, 300.0f);
    EXPECT_EQ(general->fHealth, general->pDsc->HP);
    // A missing description.
    g_Console.Print(kMark);
    // A missing description gives null and a printed line.
    EXPECT_EQ(g_PostacMgr.RespawnCharacter("nikt", at, o, "", respawner), nullptr);
    EXPECT_NE(Printed().find("RespawnCharacter nikt failed!"), std::string::npos) << Printed();
    delete respawner->pAction;
    respawner->pAction = nullptr;
    // Deletes every character this respawner made before the paths and the respawner go.
    for (strpostac& c : g_PostacMgr.m_Postacie)
        if (c.bUsed && c.hRespawner == respawner) g_PostacMgr.DeletePostac(&c);
    g_PathMgr.FreePaths();
    g_Engine.DeleteObject(respawner);
}

TEST_F(PostacFaza, TeleportMovesTheFirstLivingNamesake) {
    strpostac* dead = Make("tester", "kto");
    strpostac* alive = Make("tester", "kto");
    ASSERT_TRUE(dead && alive);
    dead->bDead = 1;
    const math::Vec3 to{300, 0, 200};
    // "KTO" finds the characters named "kto", so the name match ignores case. The dead namesake is
    // skipped.
    g_PostacMgr.TeleportCharacter("KTO", to);
    EXPECT_EQ(alive->vPosition, to);
    EXPECT_EQ(alive->hObjects[0]->vPosition, to);
    EXPECT_NE(dead->vPosition, to);
    // The teleport sets iRunStyle to -1.
    EXPECT_EQ(alive->iRunStyle, -1);
    g_Console.Print(kMark);
    g_PostacMgr.TeleportCharacter("nikt", to);
    EXPECT_NE(Printed().find("Nie znalazlem zywej postaci nikt do teleportowania!"), std::string::npos);
}

TEST_F(PostacFaza, DeletingACharacterFreesEverythingItHolds) {
    // The baseline counted since SetUpTestSuite cleared the counts. After deletion the count must
    // return to it.
    const uint32_t before = g_Debug.GetAllocationCount("strpostac");
    static math::Vec3 at{0, 0, 300};
    ObjectRecord* basket = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0, at.data());
    ASSERT_NE(basket, nullptr);
    // The kosz object is named so that niesie_kosz's attach order finds it.
    SetObjectName(basket, "kosz");
    strpostac* p = Make("tester", "tester");
    ASSERT_NE(p, nullptr);
    g_PostacMgr.SetFaza(p, "niesie_kosz");
    g_PostacMgr.StartLoopSound(p, "sounds\\machine_hum.wav", 500.0f);
    ASSERT_TRUE(p->hObjects[0] && p->pHeldItem && p->hAttached);
    ObjectRecord* model = p->hObjects[0];
    // The item's index is kept, since the character's pointer to it cannot be read after deletion.
    const uint32_t item = p->pHeldItem->dwIndex;
    g_DialogueMgr.LoadDialogues();
    // A dialogue involving the character, to show deletion stops it.
    StartDialogue("contact_talk", p, nullptr, nullptr);
    ASSERT_TRUE(g_DialogueMgr.m_ActiveDialogues[0].bActive);
    g_PostacMgr.DeletePostac(p);
    EXPECT_FALSE(p->bUsed);
    EXPECT_EQ(g_Debug.GetAllocationCount("strpostac"), before);
    EXPECT_FALSE(model->bUsed);
    EXPECT_FALSE(g_ItemMgr.m_Items[item].bUsed);
    EXPECT_EQ(g_Engine.FindObjectByName("kosz"), nullptr) << "the carried object goes with it";
    EXPECT_FALSE(g_DialogueMgr.m_ActiveDialogues[0].bActive) << "its dialogue stops before its record goes";
    // The dialogues loaded above are freed again.
    g_DialogueMgr.StopAllAndFree();
    // The dead only, from the console's DeleteDead.
    strpostac* dead = Make("tester", "a");
    strpostac* alive = Make("tester", "b");
    dead->bDead = 1;
    // The console's DeleteDead path: only dead characters are freed.
    g_PostacMgr.DeleteDeadCharacters();
    EXPECT_FALSE(dead->bUsed);
    EXPECT_TRUE(alive->bUsed);
}

// A respawned character whose weapon has a laser sight takes a beam at the
// weapon's laser socket, of no length until its sight aims it; one without
// takes none, nor does one that finds the beam table full. Deleting a
// character switches off its own beam and no other.
struct LaserCase {
    const char* name;
    // The description respawned.
    const char* description;
    // Beams in use before the respawn, including another character's beam in slot 0.
    uint32_t taken; // beams in use before the respawn
    // Whether the respawned character takes a beam.
    bool beam;
};

void PrintTo(const LaserCase& c, std::ostream* os) {
    *os << c.name;
}

class RespawnLaser : public PostacFaza, public ::testing::WithParamInterface<LaserCase> {
  protected:
    // Deletes the characters first, then clears every beam, including the others this test added.
    void TearDown() override {
        PostacFaza::TearDown();
        g_LaserMgr.ClearBeams();
    }
};

TEST_P(RespawnLaser, TakesABeamAtTheLaserSocketAndDeletionSwitchesOffItsOwn) {
    const LaserCase& c = GetParam();
    g_LaserMgr.ClearBeams();
    // Someone else's beam in slot 0, then the table filled as the case asks.
    const uint32_t other = g_LaserMgr.AddBeam({0, 0, 0}, {0, 0, 100}, 0x00FF00, 0);
    ASSERT_EQ(other, 0u);
    // Fills the table up to taken beams in all. When taken is MAX_BEAMS, no slot is left.
    for (uint32_t i = 1; i < c.taken; ++i)
        g_LaserMgr.AddBeam({0, 0, 0}, {0, 0, 100}, 0x00FF00, 0);
    static math::Vec3 at{128, 0, 320};
    ObjectRecord* respawner = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0, at.data());
    ASSERT_NE(respawner, nullptr);
    respawner->pAction = new ObjectAction();
    strpostac* p = g_PostacMgr.RespawnCharacter(c.description, at, orientation(), "stoi", respawner);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->hWeapon, nullptr);
    const uint32_t inUse = g_LaserMgr.NumActiveBeams();
    if (c.beam) {
        // A beam index below MAX_BEAMS means a beam is held. MAX_BEAMS itself means none.
        ASSERT_LT(p->dwLaserBeam, LaserMgr::MAX_BEAMS);
        EXPECT_EQ(p->bLaserOn, 1);
        EXPECT_EQ(inUse, c.taken + 1);
        const LaserMgr::Beam& b = g_LaserMgr.m_Beams[p->dwLaserBeam];
        EXPECT_EQ(b.bActive, 1);
        math::Vec3 socket;
        ASSERT_TRUE(
            ReadObjectSocket(p->hWeapon, p->pHeldItem->pDescription->szLightSocket, &socket, nullptr));
        EXPECT_EQ(b.vStart, socket);
        EXPECT_EQ(b.vEnd, socket) << "no length until aimed";
        // Red in the low 24 bits. The top byte is not checked.
        EXPECT_EQ(b.dwColor & 0xFFFFFFu, 0xFF0000u);
    } else {
        EXPECT_EQ(p->dwLaserBeam, LaserMgr::MAX_BEAMS);
        EXPECT_EQ(p->bLaserOn, 0);
        EXPECT_EQ(inUse, c.taken);
    }
    const uint32_t own = p->dwLaserBeam;
    g_PostacMgr.DeletePostac(p);
    // Only the respawned character's own beam is switched off, so the count returns to the number
    // before the respawn.
    EXPECT_EQ(g_LaserMgr.NumActiveBeams(), c.taken) << "only its own beam went";
    EXPECT_EQ(g_LaserMgr.m_Beams[other].bActive, 1);
    if (own < LaserMgr::MAX_BEAMS) {
        EXPECT_EQ(g_LaserMgr.m_Beams[own].bActive, 0);
    }
    delete respawner->pAction;
    respawner->pAction = nullptr;
    g_Engine.DeleteObject(respawner);
}

INSTANTIATE_TEST_SUITE_P(Cases, RespawnLaser,
                         ::testing::Values(LaserCase{"a laser sight", "laserowiec", 1, true},
                                           LaserCase{"no laser sight", "tester", 1, false},
                                           LaserCase{"the table full", "laserowiec", LaserMgr::MAX_BEAMS,
                                                     false}),
                         [](const ::testing::TestParamInfo<LaserCase>& info) {
                             std::string name = info.param.name;
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so spaces become underscores.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace

} // namespace postac_faza_test
