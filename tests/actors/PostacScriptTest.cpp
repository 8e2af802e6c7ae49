// The character scripts: what the reader makes of small scripts (every
// argument form, the lists' limits, the either-or pairs, the built-in and
// reopened phases, bad numbers and lines), the order of the files, the
// defaults of new descriptions and phases, and the description table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "platform/os/Os.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"

namespace postac_script_test {

namespace {

// Runs the character-script reader on small scripts that each test writes into a fresh temporary
// directory. That directory is made the start directory, so the loader's backslash paths resolve
// inside it. Each test writes a script and loads it with LoadPostacFile or LoadPostacie. It then
// looks descriptions up by name and walks their phase lists from the newest phase down. The
// parameterised tables cover one keyword per case and each list's cap, and the plain tests cover
// defaults, phase order, reopening, surplus descriptions, file order, the shipped demo scripts and
// freeing. SetUp prints kMark so that console checks see only what this test printed.
constexpr const char* kMark = "-- character scripts test --";

// State is per test. SetUp saves the old start directory before replacing it and TearDown restores
// it, so each test leaves the process's start directory as it found it.
class PostacScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own directory, and TearDown removes it with everything in it.
        dir_ = FreshTestDir("zt_postac_");
        oldStart_ = os::StartDirectory();
        // The character folder always exists, even for tests that write no folder scripts, so
        // LoadPostacie meets the same layout in every test.
        std::filesystem::create_directories(dir_ / "scripts" / "postacie");
        os::SetStartDirectory(dir_.string());
        // A new manager per test keeps descriptions from one test out of the next test's used-slot
        // counts and lookups.
        mgr_ = std::make_unique<PostacMgr>();
        g_Console.Print(kMark);
    }
    void TearDown() override {
        // The manager is destroyed first, while its start directory and files still exist. Only
        // then is the old start directory restored and the temporary tree removed.
        mgr_.reset();
        os::SetStartDirectory(oldStart_);
        std::filesystem::remove_all(dir_);
    }
    void Write(const std::string& name, const std::string& text) {
        // Binary mode writes the text byte for byte, so tests control line ends and raw bytes such
        // as the NUL and high bytes in LongLinesAndBinaryBytesNeverOverrun.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // One script read alone; the description named "guard".
    strPostacDsc* LoadGuard(const std::string& text) {
        Write("scripts/one.txt", text);
        // The file is written with '/' but loaded by the backslash path the loader takes, relative
        // to the start directory set in SetUp.
        mgr_->LoadPostacFile("scripts\\one.txt");
        // The name lookup ignores case, as the TWIN lookup in the folder-order test shows, and
        // gives null when no description matches, which every caller asserts against.
        return mgr_->FindDescription("guard");
    }
    std::string ErrorLogText() const {
        // The loader reports script errors to !error.txt in the start directory. A missing log
        // opens as a failed stream and reads as an empty string, which is how the long-name test
        // tells an error-free load.
        std::ifstream in(dir_ / "!error.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int UsedDescriptions() const {
        // The count sums the used byte over every slot of m_Dsc, the manager's fixed table. The
        // 130-description test shows that it fills at 128.
        int n = 0;
        for (const strPostacDsc& d : mgr_->m_Dsc)
            n += d.used;
        return n;
    }

    std::filesystem::path dir_;
    std::string oldStart_;
    std::unique_ptr<PostacMgr> mgr_;
};

// ---- One keyword, one field ---------------------------------------------------------

struct KeywordCase {
    const char* name;
    std::string script;                                             // the lines after "postac guard"
    std::function<void(const strPostacDsc&, const strFaza&)> check; // the phase current at the end
};

// This lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const KeywordCase& c, std::ostream* os) {
    *os << c.name;
}

class KeywordTest : public PostacScriptTest, public ::testing::WithParamInterface<KeywordCase> {};

// The newest phase: where the lines after the last "faza" went.
const strFaza& Newest(const strPostacDsc& d) {
    return *d.faza;
}

// Each case prepends 'postac guard' and checks the guard description and its newest phase. The
// single-line cases show several conversions. odleglosc_kontaktu below 640 is raised to 640 (100
// becomes 640, 700 stays). kat_kontaktu is read in degrees and stored in radians (90 × π / 180 =
// 1.5707964). A number that reads as nan is stored as 0, and a 200-character weapon is cut to 127.
const KeywordCase kKeywordCases[] = {
    // description: rest, flags, numbers
    {"model_rest_keeps_blanks", "model models\\a b.x\n",
     [](auto& d, auto&) {
         // The rest of the line, space and backslash included, becomes one entry in the model
         // list.
         EXPECT_EQ(d.model_count, 1u);
         EXPECT_STREQ(d.model[0], "models\\a b.x");
     }},
    {"flags_of_the_description",
     "hero\nzbrojny\ncivilian\ndebug_position\nsilent\ndeaf\nnie_krwaw\nkick_spine_on_death\n",
     [](auto& d, auto&) {
         // Each of the eight flag words sets its byte to 1, so their sum is 8. nie_rozsuwaj is not
         // in the script and stays 0.
         EXPECT_EQ(d.hero + d.zbrojny + d.civilian + d.debug_position + d.silent + d.deaf + d.nie_krwaw +
                       d.kick_spine_on_death,
                   8);
         EXPECT_EQ(d.nie_rozsuwaj, 0);
     }},
    {"global_on_gracz_dalej_niz_number_then_phase", "global_on_gracz_dalej_niz 1500 wracaj\n",
     [](auto& d, auto&) {
         EXPECT_FLOAT_EQ(d.global_on_gracz_dalej_niz_distance, 1500.0f);
         EXPECT_STREQ(d.global_on_gracz_dalej_niz, "wracaj");
     }},
    {"sound_category_integer", "sound_category 3\n", [](auto& d, auto&) { EXPECT_EQ(d.sound_category, 3u); }},
    {"head_shot_multiplier_and_hp", "head_shot_multiplier 2.5\nHP 75\n",
     [](auto& d, auto&) {
         EXPECT_FLOAT_EQ(d.head_shot_multiplier, 2.5f);
         EXPECT_FLOAT_EQ(d.HP, 75.0f);
     }},
    {"nan_reads_zero", "HP nan\n", [](auto& d, auto&) { EXPECT_EQ(d.HP, 0.0f); }},
    {"contact_distance_below_640_raised", "odleglosc_kontaktu 100\n",
     [](auto& d, auto&) { EXPECT_FLOAT_EQ(d.odleglosc_kontaktu, 640.0f); }},
    {"contact_distance_above_640_kept", "odleglosc_kontaktu 700\n",
     [](auto& d, auto&) { EXPECT_FLOAT_EQ(d.odleglosc_kontaktu, 700.0f); }},
    {"contact_angle_in_radians", "kat_kontaktu 90\n",
     [](auto& d, auto&) { EXPECT_FLOAT_EQ(d.kat_kontaktu, 1.5707964f); }},
    {"win_and_smierc_gracza_share_a_field_last_wins", "smierc_gracza a\nwin b\n",
     [](auto& d, auto&) { EXPECT_STREQ(d.smierc_gracza, "b"); }},
    {"smierc_gracza_after_win", "win b\nsmierc_gracza a\n",
     [](auto& d, auto&) { EXPECT_STREQ(d.smierc_gracza, "a"); }},
    {"global_health_detect_number_rest", "global_health_detect_faza 30 uciekaj daleko\n",
     [](auto& d, auto&) {
         // The number comes first, then the rest of the line, blanks kept, as one phase name: 30
         // and 'uciekaj daleko'.
         EXPECT_EQ(d.global_health_detect_faza_count, 1u);
         EXPECT_FLOAT_EQ(d.global_health_detect_hp[0], 30.0f);
         EXPECT_STREQ(d.global_health_detect_faza[0], "uciekaj daleko");
     }},
    {"anim_speed_name_and_speed", "anim_speed run 1.5\n",
     [](auto& d, auto&) {
         // The order is name then number, the reverse of global_health_detect_faza's number then
         // name.
         EXPECT_EQ(d.anim_speed_count, 1u);
         EXPECT_STREQ(d.anim_speed_name[0], "run");
         EXPECT_FLOAT_EQ(d.anim_speed[0], 1.5f);
     }},
    {"weapon_cut_to_127", "weapon " + std::string(200, 'w') + "\n",
     [](auto& d, auto&) { EXPECT_EQ(std::strlen(d.weapon), 127u); }},
    {"keywords_ignore_case", "MODEL m.x\nhp 5\n",
     [](auto& d, auto&) {
         // Keyword matching ignores case, so MODEL and hp act as model and HP.
         EXPECT_EQ(d.model_count, 1u);
         EXPECT_FLOAT_EQ(d.HP, 5.0f);
     }},
    {"unknown_words_are_no_comment_syntax", "# HP 5\n// model m.x\nHPx 5\n",
     [](auto& d, auto&) {
         // '#' and '//' start no comment: those lines are just unknown words and change nothing.
         // HPx is not HP either, so only whole keywords match.
         EXPECT_EQ(d.HP, 0.0f);
         EXPECT_EQ(d.model_count, 0u);
     }},
    // phase: the built-in phase takes what precedes the first "faza"
    {"phase_keyword_after_postac_fills_control", "vel 3\n",
     [](auto& d, auto& f) {
         // Before any 'faza' line, phase keywords go to the built-in _control_ phase. That phase
         // is still the list head, so Newest returns it.
         EXPECT_STREQ(f.name, "_control_");
         EXPECT_FLOAT_EQ(f.vel, 3.0f);
         EXPECT_EQ(&f, d.faza);
     }},
    {"first_rest_fx", "faza a\nFX smoke head socket\n",
     [](auto&, auto& f) {
         // FX takes the first word as the effect and the rest of the line, blanks kept, as the
         // socket. With no rest, the socket is empty (next case).
         EXPECT_STREQ(f.FX, "smoke");
         EXPECT_STREQ(f.FX_socket, "head socket");
     }},
    {"first_rest_without_rest", "faza a\nFX smoke\n",
     [](auto&, auto& f) {
         EXPECT_STREQ(f.FX, "smoke");
         EXPECT_STREQ(f.FX_socket, "");
     }},
    {"first_rest_setfaza_and_attach", "faza a\nsetfaza1 atak Jan Kowalski\nattach hand box_1\n",
     [](auto&, auto& f) {
         // setfaza1 is a phase followed by the rest as a character name. attach runs the other
         // way: the socket comes first, then the object.
         EXPECT_STREQ(f.setfaza1, "atak");
         EXPECT_STREQ(f.setfaza1_postac, "Jan Kowalski");
         EXPECT_STREQ(f.attach_socket, "hand");
         EXPECT_STREQ(f.attach, "box_1");
     }},
    {"words_run_to", "faza a\nrun_to wp_b curve stop hide extra\n",
     [](auto&, auto& f) {
         EXPECT_STREQ(f.run_to[0], "wp_b");
         EXPECT_STREQ(f.run_to[1], "curve");
         EXPECT_STREQ(f.run_to[2], "stop");
         EXPECT_STREQ(f.run_to[3], "hide");
     }},
    {"words_dialogue_missing_word_empty", "faza a\ndialogue d1 d2\n",
     [](auto&, auto& f) {
         // Word lists leave unfilled slots empty: with two words given, the third slot reads ''.
         EXPECT_STREQ(f.dialogue[0], "d1");
         EXPECT_STREQ(f.dialogue[1], "d2");
         EXPECT_STREQ(f.dialogue[2], "");
     }},
    {"number_rest_strzal", "faza a\nstrzal 0.5 hero man\n",
     [](auto&, auto& f) {
         EXPECT_FLOAT_EQ(f.strzal_value, 0.5f);
         EXPECT_STREQ(f.strzal, "hero man");
     }},
    {"number_rest_on_gracz_blizej_niz", "faza a\non_gracz_blizej_niz 300 atak\n",
     [](auto&, auto& f) {
         // This is the same number-then-rest form as strzal: the distance 300, then the phase to
         // switch to.
         EXPECT_FLOAT_EQ(f.on_gracz_blizej_niz_distance, 300.0f);
         EXPECT_STREQ(f.on_gracz_blizej_niz, "atak");
     }},
    {"on_postrzal_with_value", "faza a\non_postrzal2 boli 0.8\n",
     [](auto&, auto& f) {
         // The digit after on_postrzal picks the slot (2 here). The optional number after the
         // phase sets on_postrzal_value, a single field for the whole phase.
         EXPECT_STREQ(f.on_postrzal[2], "boli");
         EXPECT_FLOAT_EQ(f.on_postrzal_value, 0.8f);
     }},
    {"on_postrzal_without_value_keeps_025", "faza a\non_postrzal5 boli\n",
     [](auto&, auto& f) {
         // With no number, the value keeps the phase default of 0.25. An explicit 0 (next case) is
         // ignored the same way.
         EXPECT_STREQ(f.on_postrzal[5], "boli");
         EXPECT_FLOAT_EQ(f.on_postrzal_value, 0.25f);
     }},
    {"on_postrzal_zero_value_ignored", "faza a\non_postrzal0 boli 0\n",
     [](auto&, auto& f) { EXPECT_FLOAT_EQ(f.on_postrzal_value, 0.25f); }},
    {"on_postrzal6_is_no_keyword", "faza a\non_postrzal6 boli\non_postrzal boli\n",
     [](auto&, auto& f) {
         // Only the digits 0 to 5 make a keyword. on_postrzal6 and a bare on_postrzal match
         // nothing, so every slot stays empty.
         for (auto& slot : f.on_postrzal)
             EXPECT_STREQ(slot, "");
     }},
    {"on_free_left_zero_becomes_025", "faza a\non_free_left lewo 0\n",
     [](auto&, auto& f) {
         // A 0 value is replaced by 0.25, the same value an omitted number gives (next case).
         EXPECT_STREQ(f.on_free_left, "lewo");
         EXPECT_FLOAT_EQ(f.on_free_left_value, 0.25f);
     }},
    {"on_free_right_value_kept_and_none_025", "faza a\non_free_right prawo 0.7\non_free_left lewo\n",
     [](auto&, auto& f) {
         EXPECT_FLOAT_EQ(f.on_free_right_value, 0.7f);
         EXPECT_FLOAT_EQ(f.on_free_left_value, 0.25f);
     }},
    {"sound_range_under_2_becomes_10240", "faza a\nsound s.wav 1\n",
     [](auto&, auto& f) {
         // A range below 2, here 1 or none at all, is replaced by 10240. A range of exactly 2 is
         // kept.
         EXPECT_STREQ(f.sound, "s.wav");
         EXPECT_FLOAT_EQ(f.sound_range, 10240.0f);
     }},
    {"sound_without_range", "faza a\nsound s.wav\n",
     [](auto&, auto& f) { EXPECT_FLOAT_EQ(f.sound_range, 10240.0f); }},
    {"sound_range_kept", "faza a\nsound s.wav 2\n",
     [](auto&, auto& f) { EXPECT_FLOAT_EQ(f.sound_range, 2.0f); }},
    {"say_then_say_s", "faza a\nsay_s hej\nsay ho\n",
     [](auto&, auto& f) {
         // say and say_s write the same text field. Plain say clears the say_s flag, so the last
         // of the two lines decides both the text and the flag.
         EXPECT_STREQ(f.say, "ho");
         EXPECT_EQ(f.say_s, 0);
     }},
    {"say_s_sets_flag", "faza a\nsay_s hej\n",
     [](auto&, auto& f) {
         EXPECT_STREQ(f.say, "hej");
         EXPECT_EQ(f.say_s, 1);
     }},
    {"either_or_pairs", "faza a\nwymus_strzal\nestimate_patrol\n",
     [](auto&, auto& f) {
         // wymus_strzal is read into force_shot and estimate_patrol into patrol.
         EXPECT_EQ(f.force_shot, 1);
         EXPECT_EQ(f.patrol, 1);
     }},
    {"text_and_flags",
     "faza a\nbezier_once c1\nforce_estimate_dokladnie_do_mesha box\nstrzal_raz_mesh tgt x\n",
     [](auto&, auto& f) {
         // Combined keywords set a text field and flags at once. bezier_once sets bezier and
         // bezier_once. force_estimate_dokladnie_do_mesha sets the mesh name plus
         // estimate_dokladnie and force_estimate. strzal_raz_mesh keeps only its first word, tgt,
         // as the mesh.
         EXPECT_STREQ(f.bezier, "c1");
         EXPECT_EQ(f.bezier_once, 1);
         EXPECT_STREQ(f.estimate_do_mesha, "box");
         EXPECT_EQ(f.estimate_dokladnie, 1);
         EXPECT_EQ(f.force_estimate, 1);
         EXPECT_STREQ(f.strzal_mesh, "tgt");
         EXPECT_EQ(f.strzal_raz, 1);
     }},
    {"static_flag_and_phase_flags", "faza a\nstatic\nloop\nbot\nimmortal\n",
     [](auto&, auto& f) { EXPECT_EQ(f.static_ + f.loop + f.bot + f.immortal, 4); }},
    {"mod_obrotu_overrides_default", "faza a\nmod_obrotu 0.5\n",
     [](auto&, auto& f) { EXPECT_FLOAT_EQ(f.mod_obrotu, 0.5f); }},
    // lists and their limits
    {"ninth_animacja_ignored",
     "faza a\nanimacja 1\nanimacja 2\nanimacja 3\nanimacja 4\nanimacja 5\nanimacja 6\nanimacja 7\nanimacja "
     "8\nanimacja 9\n",
     [](auto&, auto& f) {
         // animacja holds eight entries and the ninth line is dropped, so entry 7 is the eighth
         // line's '8'.
         EXPECT_EQ(f.animacja_count, 8u);
         EXPECT_STREQ(f.animacja[7], "8");
     }},
    {"on_koniec_and_widzi_are_two_lists", "faza a\non_koniec x\non_koniec_widzi y\non_koniec z\n",
     [](auto&, auto& f) {
         // on_koniec_widzi is a keyword of its own, not on_koniec with a rest. It fills its own
         // list and leaves on_koniec's count at 2.
         EXPECT_EQ(f.on_koniec_count, 2u);
         EXPECT_STREQ(f.on_koniec[1], "z");
         EXPECT_EQ(f.on_koniec_widzi_count, 1u);
     }},
    {"phase_keyword_after_faza_goes_to_phase_description_keyword_to_description", "faza a\nHP 9\nvel 2\n",
     [](auto& d, auto& f) {
         // After 'faza', description keywords such as HP still go to the description, while phase
         // keywords go to the open phase.
         EXPECT_FLOAT_EQ(d.HP, 9.0f);
         EXPECT_FLOAT_EQ(f.vel, 2.0f);
         EXPECT_STREQ(f.name, "a");
     }},
    {"capital_faza_opens_a_phase", "FAZA duza\n", [](auto&, auto& f) { EXPECT_STREQ(f.name, "duza"); }},
    {"phase_name_keeps_blanks", "faza stoi w miejscu\n",
     [](auto&, auto& f) { EXPECT_STREQ(f.name, "stoi w miejscu"); }},
};

TEST_P(KeywordTest, FillsItsField) {
    const KeywordCase& c = GetParam();
    strPostacDsc* d = LoadGuard(std::string("postac guard\n") + c.script);
    ASSERT_NE(d, nullptr);
    c.check(*d, Newest(*d));
}

// The generator makes each case's name its gtest name, so names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keywords, KeywordTest, ::testing::ValuesIn(kKeywordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Lists at their limits -------------------------------------------------------------

struct LimitCase {
    const char* name;
    const char* line;
    uint32_t limit;
    // Reads the list's counter, either on the description or on its newest phase.
    std::function<uint32_t(const strPostacDsc&)> count;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class LimitTest : public PostacScriptTest, public ::testing::WithParamInterface<LimitCase> {};

// Every cap here is 8 except anim_speed (64) and strzal_hero (31).
const LimitCase kLimits[] = {
    {"model", "model m.x", 8, [](auto& d) { return d.model_count; }},
    {"anim_speed", "anim_speed a 1", 64, [](auto& d) { return d.anim_speed_count; }},
    {"global_health_detect_faza", "global_health_detect_faza 1 a", 8,
     [](auto& d) { return d.global_health_detect_faza_count; }},
    {"strzal_hero", "strzal_hero 1.5", 31, [](auto& d) { return d.faza->strzal_hero_count; }},
    {"health_detect_faza", "health_detect_faza 1 a", 8,
     [](auto& d) { return d.faza->health_detect_faza_count; }},
    {"on_kontakt", "on_kontakt a", 8, [](auto& d) { return d.faza->on_kontakt_count; }},
    {"on_shooting", "on_shooting a", 8, [](auto& d) { return d.faza->on_shooting_count; }},
    {"on_closer", "on_closer a", 8, [](auto& d) { return d.faza->on_closer_count; }},
    {"on_closer_widzi", "on_closer_widzi a", 8, [](auto& d) { return d.faza->on_closer_widzi_count; }},
    {"on_koniec_widzi", "on_koniec_widzi a", 8, [](auto& d) { return d.faza->on_koniec_widzi_count; }},
};

TEST_P(LimitTest, SurplusLinesAreIgnored) {
    const LimitCase& c = GetParam();
    // 'faza a' opens a phase so that the phase-list lines land in it rather than in _control_.
    std::string script = "postac guard\nfaza a\n";
    // The script repeats the line limit + 5 times. The five beyond the cap must be dropped without
    // moving the count past the limit.
    for (uint32_t i = 0; i < c.limit + 5; ++i)
        script += std::string(c.line) + "\n";
    strPostacDsc* d = LoadGuard(script);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(c.count(*d), c.limit);
}

INSTANTIATE_TEST_SUITE_P(Lists, LimitTest, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Descriptions and phases ---------------------------------------------------------

TEST_F(PostacScriptTest, NewDescriptionHasItsDefaultsAndBuiltInPhases) {
    strPostacDsc* d = LoadGuard("postac guard\n");
    ASSERT_NE(d, nullptr);
    // A bare 'postac' line already gives burst 1, head_shot_multiplier 10 and contact distance
    // 640.
    EXPECT_EQ(d->burst, 1);
    EXPECT_FLOAT_EQ(d->head_shot_multiplier, 10.0f);
    EXPECT_FLOAT_EQ(d->odleglosc_kontaktu, 640.0f);
    // Two built-in phases exist from the start. _control_ is at the head with index 1, and _Stick
    // follows with index 0 and no next. The two are linked both ways, so phase_count is 2.
    ASSERT_NE(d->faza, nullptr);
    EXPECT_STREQ(d->faza->name, "_control_");
    EXPECT_EQ(d->faza->index, 1u);
    ASSERT_NE(d->faza->next, nullptr);
    EXPECT_STREQ(d->faza->next->name, "_Stick");
    EXPECT_EQ(d->faza->next->index, 0u);
    EXPECT_EQ(d->faza->next->prev, d->faza);
    EXPECT_EQ(d->faza->next->next, nullptr);
    EXPECT_FLOAT_EQ(d->faza->mod_obrotu, 1.0f);
    EXPECT_EQ(d->phase_count, 2u);
}

TEST_F(PostacScriptTest, PhasesNumberedInCreationOrderNewestFirst) {
    strPostacDsc* d = LoadGuard("postac guard\nfaza a\nfaza b\nfaza c\n");
    ASSERT_NE(d, nullptr);
    const char* expected[] = {"c", "b", "a", "_control_", "_Stick"};
    // Indices follow creation order: _Stick 0, _control_ 1, then a, b and c get 2, 3 and 4.
    // Walking from the head, the expected index counts down from 4.
    uint32_t index = 4;
    int i = 0;
    for (const strFaza* f = d->faza; f; f = f->next, ++i, --index) {
        ASSERT_LT(i, 5);
        EXPECT_STREQ(f->name, expected[i]);
        EXPECT_EQ(f->index, index);
    }
    EXPECT_EQ(i, 5);
    // FindFaza ignores case, so 'A' finds 'a'. Scripted phases get the same defaults as the
    // built-in ones: mod_obrotu 1 and on_postrzal_value 0.25.
    const strFaza* a = mgr_->FindFaza(d, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->mod_obrotu, 1.0f);
    EXPECT_FLOAT_EQ(a->on_postrzal_value, 0.25f);
    EXPECT_EQ(mgr_->FindFaza(d, "d"), nullptr);
}

TEST_F(PostacScriptTest, RepeatedPhaseNameReopensThatPhase) {
    // 'faza A' names a again, with case ignored, so the later lines add to a instead of making a
    // new phase.
    strPostacDsc* d =
        LoadGuard("postac guard\nfaza a\nvel 1\nfaza b\nvel 2\nfaza A\nanimacja idle\nczas_trwania 4\n");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->phase_count, 4u); // no third scripted phase
    const strFaza* a = mgr_->FindFaza(d, "a");
    const strFaza* b = mgr_->FindFaza(d, "b");
    ASSERT_TRUE(a && b);
    // a keeps vel 1 from its first part and gains the reopened part's animation and duration. b
    // stays untouched.
    EXPECT_FLOAT_EQ(a->vel, 1.0f);
    EXPECT_EQ(a->animacja_count, 1u);
    EXPECT_FLOAT_EQ(a->czas_trwania, 4.0f);
    EXPECT_EQ(b->animacja_count, 0u);
    EXPECT_FLOAT_EQ(b->czas_trwania, 0.0f);
}

TEST_F(PostacScriptTest, LongPhaseNameIsReportedAndCut) {
    // Seventy characters, which is more than the 63 a phase name keeps.
    const std::string name(70, 'p');
    strPostacDsc* d = LoadGuard("postac guard\nfaza " + name + "\nvel 5\n");
    ASSERT_NE(d, nullptr);
    // The log holds the full name, then the message on its own line, indented by two spaces.
    EXPECT_EQ(ErrorLogText(), name + "\n  - zbyt dluga nazwa fazy!\n");
    // The console keeps the line's first 80 characters.
    const std::string line = name + " - zbyt dluga nazwa fazy!";
    EXPECT_TRUE(support::PrintedStartSince(kMark, line.substr(0, EConsole::LINE_LEN - 1)));
    // The name is cut to 63 characters, and the phase still opens: vel 5 lands in it.
    EXPECT_EQ(std::strlen(d->faza->name), 63u);
    EXPECT_EQ(std::string(d->faza->name), name.substr(0, 63));
    EXPECT_FLOAT_EQ(d->faza->vel, 5.0f);
    // A 63-character name is no error.
    std::filesystem::remove(dir_ / "!error.txt");
    LoadGuard("postac other\nfaza " + name.substr(0, 63) + "\n");
    EXPECT_EQ(ErrorLogText(), "");
}

TEST_F(PostacScriptTest, LinesBeforeTheFirstPostacAreIgnored) {
    // HP, faza and vel before any 'postac' line have no description to go to. guard gets none of
    // them and is the only description made.
    strPostacDsc* d = LoadGuard("HP 50\nfaza early\nvel 3\npostac guard\n");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->HP, 0.0f);
    EXPECT_EQ(mgr_->FindFaza(d, "early"), nullptr);
    EXPECT_EQ(d->faza->vel, 0.0f);
    EXPECT_EQ(UsedDescriptions(), 1);
}

TEST_F(PostacScriptTest, SurplusOver128IsSkippedWhole) {
    std::string script;
    // The script has 130 descriptions, each with HP one more than its number, so d127, the 128th,
    // gets HP 128.
    for (int i = 0; i < 130; ++i)
        script += "postac d" + std::to_string(i) + "\nHP " + std::to_string(i + 1) + "\nfaza f\n";
    Write("scripts/many.txt", script);
    mgr_->LoadPostacFile("scripts\\many.txt");
    EXPECT_EQ(UsedDescriptions(), 128);
    ASSERT_NE(mgr_->FindDescription("d127"), nullptr);
    EXPECT_FLOAT_EQ(mgr_->FindDescription("d127")->HP, 128.0f);
    // d128 and d129 find no slot, and their HP and faza lines are skipped with them rather than
    // written into d127, whose HP stays 128.
    EXPECT_EQ(mgr_->FindDescription("d128"), nullptr);
    EXPECT_EQ(mgr_->FindDescription("d129"), nullptr);
    // With the table full, AllocPostacDsc returns null.
    EXPECT_EQ(mgr_->AllocPostacDsc(), nullptr);
}

TEST_F(PostacScriptTest, FakeHeroFollowsTheMainFileAndFolderFilesInSortedOrder) {
    // The main file loads first, into slot 0. _fake_hero then takes slot 1 before any folder file.
    Write("scripts/postacie.txt", "postac grunt\nHP 10\n");
    Write("scripts/postacie/b.txt", "postac twin\nHP 2\n");
    Write("scripts/postacie/a.txt", "postac twin\nHP 1\n");
    // A dot file and a directory named like a script file are both passed over, so neither hidden
    // nor inner is loaded.
    Write("scripts/postacie/.hidden.txt", "postac hidden\n");
    std::filesystem::create_directories(dir_ / "scripts" / "postacie" / "dir.txt");
    Write("scripts/postacie/dir.txt/inner.txt", "postac inner\n");
    mgr_->LoadPostacie();
    EXPECT_STREQ(mgr_->m_Dsc[0].name, "grunt");
    EXPECT_STREQ(mgr_->m_Dsc[1].name, "_fake_hero");
    // _fake_hero keeps a contact distance of 0, unlike scripted descriptions, which are raised to
    // 640.
    EXPECT_FLOAT_EQ(mgr_->m_Dsc[1].odleglosc_kontaktu, 0.0f);
    // Both twins are kept; the first loaded (a.txt) is found.
    EXPECT_EQ(UsedDescriptions(), 4);
    // Four slots are used: grunt, _fake_hero and the two twins. The lookup returns the earlier
    // slot, so HP is a.txt's 1.
    ASSERT_NE(mgr_->FindDescription("TWIN"), nullptr);
    EXPECT_FLOAT_EQ(mgr_->FindDescription("twin")->HP, 1.0f);
    EXPECT_EQ(mgr_->FindDescription("hidden"), nullptr);
    EXPECT_EQ(mgr_->FindDescription("inner"), nullptr);
}

TEST_F(PostacScriptTest, FullMainFileLeavesNoRoomForTheFakeHeroAndSaysSo) {
    std::string script;
    for (int i = 0; i < 128; ++i)
        script += "postac d" + std::to_string(i) + "\n";
    Write("scripts/postacie.txt", script);
    Write("scripts/postacie/more.txt", "postac late\n");
    mgr_->LoadPostacie();
    EXPECT_EQ(UsedDescriptions(), 128);
    EXPECT_EQ(mgr_->FindDescription("_fake_hero"), nullptr);
    // With no room left, the folder file's description is not loaded either. The loader prints
    // why, naming the main file.
    EXPECT_EQ(mgr_->FindDescription("late"), nullptr);
    EXPECT_TRUE(support::PrintedStartSince(
        kMark, "scripts\\postacie.txt: all description slots taken, no room for _fake_hero"));
}

TEST_F(PostacScriptTest, MissingEmptyOrDirectoryFilesReadNothing) {
    // A missing file, an empty file and a directory with a script's name each add no description.
    mgr_->LoadPostacFile("scripts\\none.txt");
    Write("scripts/empty.txt", "");
    mgr_->LoadPostacFile("scripts\\empty.txt");
    std::filesystem::create_directories(dir_ / "scripts" / "folder.txt");
    mgr_->LoadPostacFile("scripts\\folder.txt");
    EXPECT_EQ(UsedDescriptions(), 0);
}

TEST_F(PostacScriptTest, LongLinesAndBinaryBytesNeverOverrun) {
    std::string script = "postac guard\n";
    // These lines are far longer than any field: a 600-character phase name and a 2000-character
    // model.
    script += "faza " + std::string(600, 'x') + "\n";
    script += "model " + std::string(2000, 'm') + "\n";
    // Next come raw control and high bytes with an out-of-range number, keywords with no
    // arguments, and a NUL inside a line. The checks only need the load to finish with every field
    // within bounds.
    script += std::string("sound \x01\xff\x80 -1e40\n");
    script += "anim_speed\n";
    script += "on_postrzal1\n";
    script += "strzal\n";
    script += std::string("HP 1\0 2\n", 8);
    strPostacDsc* d = LoadGuard(script);
    ASSERT_NE(d, nullptr);
    EXPECT_LT(std::strlen(d->model[0]), 256u);
    // A bare anim_speed still adds one entry, with an empty name.
    EXPECT_EQ(d->anim_speed_count, 1u);
    EXPECT_STREQ(d->anim_speed_name[0], "");
}

TEST_F(PostacScriptTest, DemoScriptsLoadWithoutAnError) {
    namespace fs = std::filesystem;
    // ZT_SOURCE_DIR points at the source tree. The shipped scripts are copied into the temporary
    // start directory so that LoadPostacie reads them from there.
    const fs::path scripts = fs::path(ZT_SOURCE_DIR) / "data" / "scripts";
    fs::copy_file(scripts / "postacie.txt", dir_ / "scripts" / "postacie.txt");
    fs::copy(scripts / "postacie", dir_ / "scripts" / "postacie", fs::copy_options::recursive);
    mgr_->LoadPostacie();
    // No !error.txt means the reader found nothing to report in any shipped script.
    EXPECT_FALSE(fs::exists(dir_ / "!error.txt"));
    // The test world's respawned kinds, and the arena's cast.
    for (const char* name :
         {"grunt", "guard", "_fake_hero", "arena_guard", "arena_bot", "arena_civilian", "arena_runner"})
        EXPECT_NE(mgr_->FindDescription(name), nullptr) << name;
    strPostacDsc* guard = mgr_->FindDescription("arena_guard");
    ASSERT_NE(guard, nullptr);
    for (const char* phase : {"stoi", "patrol_a", "patrol_b", "atak", "trafiony", "ucieka"})
        EXPECT_NE(mgr_->FindFaza(guard, phase), nullptr) << phase;
    EXPECT_STREQ(mgr_->FindFaza(guard, "patrol_a")->estimate_do_mesha, "wp_a");
    EXPECT_STREQ(guard->global_health_detect_faza[0], "ucieka");
    strPostacDsc* bot = mgr_->FindDescription("arena_bot");
    ASSERT_NE(bot, nullptr);
    for (const char* phase : {"estimate", "bot_stoi", "bot_do_strzalu", "bot_chowa_sie"}) {
        ASSERT_NE(mgr_->FindFaza(bot, phase), nullptr) << phase;
        // Every bot phase carries the bot flag.
        EXPECT_EQ(mgr_->FindFaza(bot, phase)->bot, 1) << phase;
    }
    strPostacDsc* civilian = mgr_->FindDescription("arena_civilian");
    ASSERT_NE(civilian, nullptr);
    EXPECT_EQ(civilian->civilian, 1);
    EXPECT_STREQ(civilian->weapon, "");
    EXPECT_EQ(mgr_->FindFaza(civilian, "chodzi")->patrol, 1);
    strPostacDsc* runner = mgr_->FindDescription("arena_runner");
    ASSERT_NE(runner, nullptr);
    EXPECT_STREQ(mgr_->FindFaza(runner, "po_krzywej")->bezier, "arena_curve");
    EXPECT_STREQ(mgr_->FindFaza(runner, "biegnie")->run_to[0], "wp_b");
}

// Every animation a demo phase plays is one the test character has, under
// the name its loader gives it (the file name without ".bin" or "_DEFAULT.bin"),
// in its own folder or the common one.
TEST_F(PostacScriptTest, DemoPhasesNameOnlyAnimationsTheTestCharacterHas) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(ZT_SOURCE_DIR) / "data";
    fs::copy_file(data / "scripts" / "postacie.txt", dir_ / "scripts" / "postacie.txt");
    fs::copy(data / "scripts" / "postacie", dir_ / "scripts" / "postacie", fs::copy_options::recursive);
    mgr_->LoadPostacie();
    std::set<std::string> names;
    for (const fs::path& folder : {data / "models" / "manekin" / "animations", data / "models" / "common"})
        for (const auto& e : fs::directory_iterator(folder)) {
            std::string name = e.path().filename().string();
            // Files other than .bin are skipped before any trimming.
            if (e.path().extension() != ".bin") continue;
            // The code drops '.bin' (4 characters), then a trailing '_DEFAULT' (8 characters) when
            // more than that remains. For example, 'walk_DEFAULT.bin' becomes 'walk', while a file
            // named just '_DEFAULT.bin' stays '_DEFAULT'.
            name.resize(name.size() - 4);
            if (name.size() > 8 && name.compare(name.size() - 8, 8, "_DEFAULT") == 0)
                name.resize(name.size() - 8);
            names.insert(name);
        }
    int named = 0;
    for (const strPostacDsc& d : mgr_->m_Dsc) {
        // Unused slots and descriptions with no model have no animations to check.
        if (!d.used || d.model_count == 0) continue;
        for (const strFaza* f = d.faza; f; f = f->next) {
            std::vector<const char*> played = {f->animacja_up, f->animacja_dn, f->animacja_face,
                                               f->anim_on_death};
            // A phase with both body layers may name a whole-body animation
            // the model lacks: the layers play in its place.
            const bool layered = f->animacja_up[0] && f->animacja_dn[0];
            for (uint32_t i = 0; i < f->animacja_count && !layered; ++i)
                played.push_back(f->animacja[i]);
            for (const char* a : played) {
                if (!a[0]) continue;
                ++named;
                EXPECT_TRUE(names.count(a)) << d.name << " / " << f->name << ": " << a;
            }
        }
    }
    // This guards against a vacuous pass: the demo phases must name more than ten animations in
    // all.
    EXPECT_GT(named, 10);
}

TEST_F(PostacScriptTest, FreeDescriptionsFreesEveryPhase) {
    const bool oldTrack = g_bTrackAllocations;
    // Allocation tracking is switched on only for this test and set back to its old value at the
    // end.
    g_bTrackAllocations = true;
    const uint32_t before = g_Debug.GetAllocationCount("strFaza");
    LoadGuard("postac guard\nfaza a\nfaza b\npostac other\n");
    // Six phases: each of the two descriptions gets _control_ and _Stick, and guard also gets a
    // and b.
    EXPECT_EQ(g_Debug.GetAllocationCount("strFaza"), before + 6);
    mgr_->FreeDescriptions();
    // FreeDescriptions releases every phase of every used slot. After it, no slot is used and
    // lookups find nothing.
    EXPECT_EQ(g_Debug.GetAllocationCount("strFaza"), before);
    EXPECT_EQ(UsedDescriptions(), 0);
    EXPECT_EQ(mgr_->FindDescription("guard"), nullptr);
    g_bTrackAllocations = oldTrack;
}

} // namespace

} // namespace postac_script_test
