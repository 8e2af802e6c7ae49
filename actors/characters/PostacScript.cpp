// The reader of the character scripts: "scripts\postacie.txt" and
// "scripts\postacie\*.txt" into the description slots and their phases.
//
// Each keyword is one row of a table: which record it fills (the current
// description or the current phase), how its argument is read, and where the
// value goes. A line matches at most one row; a line whose first word is no
// keyword is ignored, so there is no comment syntax.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "actors/characters/PostacHelpers.h"
#include "actors/characters/PostacMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "platform/math/Math.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"

namespace {

// Reads character scripts line by line, starting a description slot at each "postac" line and a
// phase at each "faza" line, and filling fields of whichever record is current from the keyword
// table. Each table row holds byte offsets into strPostacDsc or strFaza, and Apply writes through
// them with memcpy for numbers and CopyCut for text, so every row must agree with the struct
// layouts. LoadPostacFile owns the current description and phase and passes them to ParseLine by
// reference; each file starts with neither, so lines before its first "postac" are dropped.
// LoadPostacie reads the main file, then reserves a "_fake_hero" slot, then reads each file of the
// directory.
constexpr int kLineLength = 255;
// Floor for "odleglosc_kontaktu" and also the value a fresh description starts with, so a script
// can raise the contact distance but never lower it, e.g. 100 becomes 640.
constexpr float kMinContactDistance = 640.0f;
// Used by Free when the number after the phase name reads as exactly 0, e.g. "on_free_left unik 0"
// stores 0.25.
constexpr float kDefaultFreeValue = 0.25f;
// Set by OpenFaza only on a phase it creates; Postrzal keeps it unless the script gives a number
// above 0.
constexpr float kNewPhasePostrzalValue = 0.25f;
// A sound range below this is treated as unset and replaced by kDefaultSoundRange, e.g. "sound
// krok 1" stores 10240 while "sound krok 500" stores 500.
constexpr float kMinSoundRange = 2.0f;
constexpr float kDefaultSoundRange = 10240.0f;

// Chooses the record Apply writes into: the current description, or the current phase; a Faza row
// is skipped while no phase is current.
enum class On : uint8_t { Dsc, Faza };

// How a keyword's argument fills its fields (a = the main field, b and c
// the companions, n the list's limit).
enum class Arg : uint8_t {
    Flag,        // no argument: byte a becomes 1
    Float,       // the rest read as a number into a
    Int,         // the rest read as an integer into a
    Text,        // the rest into a
    TextFlag,    // the rest into a, byte b becomes 1
    TextFlag2,   // the rest into a, bytes b and c become 1
    Word1Flag,   // word 1 into a, byte b becomes 1
    NameList,    // the rest appended to the names at a, count at b, at most n
    FloatList,   // the rest's number appended at a, count at b, at most n
    NumberName,  // the rest's first word a number into b, the remainder into a
    NumberNames, // as NumberName, appended: names at a, numbers at b, count at c
    FirstRest,   // the rest's first word into a, the remainder into b
    Words,       // words 1..n into the names at a
    NumberWord,  // word 1 a number into b, word 2 into a
    AnimSpeed,   // word 1 appended at a, word 2 a number at b, count at c, at most n
    Contact,     // a number into a, at least 640
    Angle,       // degrees into radians at a
    Sound,       // word 1 into a, word 2 a range into b (under 2.0: 10240)
    Say,         // the rest into a, byte b becomes n
    Postrzal,    // the rest cut at its blank into a; a number after it above 0 into b
    Free,        // the rest cut at its blank into a; the number after it into b, 0 becoming 0.25
};

// One row of the table; a, b and c are byte offsets inside the record chosen by on, aSize is the
// room of the text field or of one list entry, and n is the list limit, the word count for Words,
// the byte written by Say, or the entry index for Postrzal. Fields default to 0 so a row lists
// only what its Arg reads.
struct Keyword {
    const char* word;
    On on;
    Arg arg;
    size_t a = 0, aSize = 0; // field and the room of one entry
    size_t b = 0;
    size_t c = 0;
    uint32_t n = 0;
};

// D_ and F_ expand to two initializers, the offset and the size, filling a and aSize; DO and FO
// give only an offset, for b or c; DL and FL give an array's offset and the size of one element,
// so list entries are stepped by that size.
#define D_(f) offsetof(strPostacDsc, f), sizeof(strPostacDsc::f)
#define DO(f) offsetof(strPostacDsc, f)
#define F_(f) offsetof(strFaza, f), sizeof(strFaza::f)
#define FO(f) offsetof(strFaza, f)
#define FL(f) offsetof(strFaza, f), sizeof(strFaza::f[0])
#define DL(f) offsetof(strPostacDsc, f), sizeof(strPostacDsc::f[0])

// ParseLine walks the rows in order and stops at the first one IsKeyword matches. Some words share
// a field (win and smierc_gracza, wymus_strzal and force_shot, estimate_patrol and patrol, the
// three estimate_..._do_mesha forms), so whichever such line comes last in the phase decides the
// value.
const Keyword kKeywords[] = {
    // ---- description keywords, in the order they are tested ----
    {"anim_speed", On::Dsc, Arg::AnimSpeed, DL(anim_speed_name), DO(anim_speed), DO(anim_speed_count),
     postac::kMaxAnimSpeeds},
    {"model", On::Dsc, Arg::NameList, DL(model), DO(model_count), 0, postac::kMaxModels},
    {"hero", On::Dsc, Arg::Flag, D_(hero)},
    {"zbrojny", On::Dsc, Arg::Flag, D_(zbrojny)},
    {"civilian", On::Dsc, Arg::Flag, D_(civilian)},
    {"debug_position", On::Dsc, Arg::Flag, D_(debug_position)},
    {"global_on_gracz_dalej_niz", On::Dsc, Arg::NumberWord, D_(global_on_gracz_dalej_niz),
     DO(global_on_gracz_dalej_niz_distance)},
    {"burst", On::Dsc, Arg::Flag, D_(burst)},
    {"silent", On::Dsc, Arg::Flag, D_(silent)},
    {"sound_category", On::Dsc, Arg::Int, D_(sound_category)},
    {"head_shot_multiplier", On::Dsc, Arg::Float, D_(head_shot_multiplier)},
    {"anim_on_alarm", On::Dsc, Arg::Text, D_(anim_on_alarm)},
    {"nie_rozsuwaj", On::Dsc, Arg::Flag, D_(nie_rozsuwaj)},
    {"nie_zostawiaj_gana", On::Dsc, Arg::Flag, D_(nie_zostawiaj_gana)},
    {"plama_krwi", On::Dsc, Arg::Flag, D_(plama_krwi)},
    {"weryfikuj_po_sejwie", On::Dsc, Arg::Flag, D_(weryfikuj_po_sejwie)},
    {"global_on_death_activate", On::Dsc, Arg::Text, D_(global_on_death_activate)},
    {"global_on_death_destroy", On::Dsc, Arg::Text, D_(global_on_death_destroy)},
    {"corpse_disappear_time", On::Dsc, Arg::Float, D_(corpse_disappear_time)},
    {"graj_dzwiek_smierci", On::Dsc, Arg::Flag, D_(graj_dzwiek_smierci)},
    {"nie_wyrzucaj_apteczki", On::Dsc, Arg::Flag, D_(nie_wyrzucaj_apteczki)},
    {"disable_texture_on_death", On::Dsc, Arg::Text, D_(disable_texture_on_death)},
    {"smoke_on_hit", On::Dsc, Arg::Flag, D_(smoke_on_hit)},
    {"deaf", On::Dsc, Arg::Flag, D_(deaf)},
    {"destroy_on_death", On::Dsc, Arg::Flag, D_(destroy_on_death)},
    {"explosion_on_death", On::Dsc, Arg::Flag, D_(explosion_on_death)},
    {"kick_spine_on_death", On::Dsc, Arg::Flag, D_(kick_spine_on_death)},
    {"global_health_detect_faza", On::Dsc, Arg::NumberNames, DL(global_health_detect_faza),
     DO(global_health_detect_hp), DO(global_health_detect_faza_count), postac::kMaxHealthPhases},
    {"socket_breath", On::Dsc, Arg::Text, D_(socket_breath)},
    {"socket_eyes", On::Dsc, Arg::Text, D_(socket_eyes)},
    {"default_faza", On::Dsc, Arg::Text, D_(default_faza)},
    {"smierc_gracza", On::Dsc, Arg::Text, D_(smierc_gracza)},
    {"win", On::Dsc, Arg::Text, D_(smierc_gracza)},
    {"weapon", On::Dsc, Arg::Text, D_(weapon)},
    {"HP", On::Dsc, Arg::Float, D_(HP)},
    {"odleglosc_kontaktu", On::Dsc, Arg::Contact, D_(odleglosc_kontaktu)},
    {"kat_kontaktu", On::Dsc, Arg::Angle, D_(kat_kontaktu)},
    {"nie_patrz_na_gracza", On::Dsc, Arg::Flag, D_(nie_patrz_na_gracza)},
    {"nie_krwaw", On::Dsc, Arg::Flag, D_(nie_krwaw)},
    // ---- phase keywords, in the order they are tested ----
    {"fast", On::Faza, Arg::Flag, F_(fast)},
    {"ignore_music", On::Faza, Arg::Flag, F_(ignore_music)},
    {"not_solid", On::Faza, Arg::Flag, F_(not_solid)},
    {"nie_odbiegaj", On::Faza, Arg::Flag, F_(nie_odbiegaj)},
    {"health_detect_faza", On::Faza, Arg::NumberNames, FL(health_detect_faza), FO(health_detect_hp),
     FO(health_detect_faza_count), postac::kMaxHealthPhases},
    {"preserve_sound", On::Faza, Arg::Flag, F_(preserve_sound)},
    {"ignore_glowa_gada", On::Faza, Arg::Flag, F_(ignore_glowa_gada)},
    {"dont_alert", On::Faza, Arg::Flag, F_(dont_alert)},
    {"hide_weapon", On::Faza, Arg::Flag, F_(hide_weapon)},
    {"wylacz_postrzal", On::Faza, Arg::Flag, F_(wylacz_postrzal)},
    {"fixed_rotation", On::Faza, Arg::Flag, F_(fixed_rotation)},
    {"vel", On::Faza, Arg::Float, F_(vel)},
    {"faza_estimate", On::Faza, Arg::Flag, F_(faza_estimate)},
    {"bot", On::Faza, Arg::Flag, F_(bot)},
    {"tylko_gora", On::Faza, Arg::Flag, F_(tylko_gora)},
    {"ignore_player", On::Faza, Arg::Flag, F_(ignore_player)},
    {"no_interpolation", On::Faza, Arg::Flag, F_(no_interpolation)},
    {"reset_sciezki", On::Faza, Arg::Flag, F_(reset_sciezki)},
    {"dont_lose_weapon", On::Faza, Arg::Flag, F_(dont_lose_weapon)},
    {"alarm", On::Faza, Arg::Flag, F_(alarm)},
    {"start_OBE", On::Faza, Arg::Flag, F_(start_OBE)},
    {"ignore_gun", On::Faza, Arg::Flag, F_(ignore_gun)},
    {"disable_texture", On::Faza, Arg::Text, F_(disable_texture)},
    {"FX", On::Faza, Arg::FirstRest, F_(FX), FO(FX_socket)},
    {"push", On::Faza, Arg::Text, F_(push)},
    {"shut_up", On::Faza, Arg::Flag, F_(shut_up)},
    {"notice_player", On::Faza, Arg::Flag, F_(notice_player)},
    {"set", On::Faza, Arg::Text, F_(set)},
    {"unset", On::Faza, Arg::Text, F_(unset)},
    {"action", On::Faza, Arg::Text, F_(action)},
    {"czas_trwania", On::Faza, Arg::Float, F_(czas_trwania)},
    {"jedzie_na", On::Faza, Arg::FirstRest, F_(jedzie_na), FO(jedzie_na_rest)},
    {"strzal_hero", On::Faza, Arg::FloatList, F_(strzal_hero), FO(strzal_hero_count), 0,
     postac::kMaxStrzalHero},
    {"on_brak_jedzie", On::Faza, Arg::Text, F_(on_brak_jedzie)},
    {"go_to_socket", On::Faza, Arg::Text, F_(go_to_socket)},
    {"go_to_center", On::Faza, Arg::Flag, F_(go_to_center)},
    {"on_death_activate", On::Faza, Arg::Text, F_(on_death_activate)},
    {"on_death_destroy", On::Faza, Arg::Text, F_(on_death_destroy)},
    {"self_delete", On::Faza, Arg::Flag, F_(self_delete)},
    {"attach", On::Faza, Arg::FirstRest, F_(attach_socket), FO(attach)},
    {"setfaza0", On::Faza, Arg::FirstRest, F_(setfaza0), FO(setfaza0_postac)},
    {"setfaza1", On::Faza, Arg::FirstRest, F_(setfaza1), FO(setfaza1_postac)},
    {"static", On::Faza, Arg::Flag, F_(static_)},
    {"force_display", On::Faza, Arg::Flag, F_(force_display)},
    {"no_shadow", On::Faza, Arg::Flag, F_(no_shadow)},
    {"na_pewno_ta_animacja", On::Faza, Arg::Flag, F_(na_pewno_ta_animacja)},
    {"print", On::Faza, Arg::Text, F_(print)},
    {"dialogue", On::Faza, Arg::Words, FL(dialogue), 0, 0, 3},
    {"hero_dialogue", On::Faza, Arg::Text, F_(hero_dialogue)},
    {"stop_dialogue", On::Faza, Arg::Flag, F_(stop_dialogue)},
    {"zabij", On::Faza, Arg::Flag, F_(zabij)},
    {"zabij_z_fizyka", On::Faza, Arg::Flag, F_(zabij_z_fizyka)},
    {"immortal", On::Faza, Arg::Flag, F_(immortal)},
    {"nie_przerywaj", On::Faza, Arg::Flag, F_(nie_przerywaj)},
    {"nie_sprawdzaj_przejechania", On::Faza, Arg::Flag, F_(nie_sprawdzaj_przejechania)},
    {"strzal_slepy", On::Faza, Arg::Flag, F_(strzal_slepy)},
    {"odepchnij_gracza", On::Faza, Arg::Flag, F_(odepchnij_gracza)},
    {"loop", On::Faza, Arg::Flag, F_(loop)},
    {"animacja", On::Faza, Arg::NameList, FL(animacja), FO(animacja_count), 0, postac::kMaxPhaseList},
    {"anim_on_death", On::Faza, Arg::Text, F_(anim_on_death)},
    {"animacja_dn", On::Faza, Arg::Text, F_(animacja_dn)},
    {"animacja_up", On::Faza, Arg::Text, F_(animacja_up)},
    {"animacja_face", On::Faza, Arg::Text, F_(animacja_face)},
    {"bezier", On::Faza, Arg::Text, F_(bezier)},
    {"bezier_flight", On::Faza, Arg::Flag, F_(bezier_flight)},
    {"bezier_once", On::Faza, Arg::TextFlag, F_(bezier), FO(bezier_once)},
    {"bezier_continue", On::Faza, Arg::Flag, F_(bezier_continue)},
    {"ignore_shots", On::Faza, Arg::Flag, F_(ignore_shots)},
    {"show_weapon", On::Faza, Arg::Flag, F_(show_weapon)},
    {"obrot_do_gracza", On::Faza, Arg::Flag, F_(obrot_do_gracza)},
    {"obrot_do_mesha", On::Faza, Arg::Text, F_(obrot_do_mesha)},
    {"obrot_do_postaci", On::Faza, Arg::Text, F_(obrot_do_postaci)},
    {"rownaj_do_podloza", On::Faza, Arg::Flag, F_(rownaj_do_podloza)},
    {"poziomy_skret_do_gracza", On::Faza, Arg::Flag, F_(poziomy_skret_do_gracza)},
    {"pionowy_skret_do_gracza", On::Faza, Arg::Flag, F_(pionowy_skret_do_gracza)},
    {"obrot", On::Faza, Arg::Float, F_(obrot)},
    {"mod_obrotu", On::Faza, Arg::Float, F_(mod_obrotu)},
    {"strzal_raz", On::Faza, Arg::Flag, F_(strzal_raz)},
    {"strzal_raz_mesh", On::Faza, Arg::Word1Flag, F_(strzal_mesh), FO(strzal_raz)},
    {"force_shot", On::Faza, Arg::Flag, F_(force_shot)},
    {"wymus_strzal", On::Faza, Arg::Flag, F_(force_shot)},
    {"sniper", On::Faza, Arg::Flag, F_(sniper)},
    {"patrol", On::Faza, Arg::Flag, F_(patrol)},
    {"estimate_patrol", On::Faza, Arg::Flag, F_(patrol)},
    {"explode", On::Faza, Arg::Flag, F_(explode)},
    {"moze_strzelac_w_wezle", On::Faza, Arg::Flag, F_(moze_strzelac_w_wezle)},
    {"obrot_pion_do_gracza", On::Faza, Arg::Text, F_(obrot_pion_do_gracza)},
    {"rakieta", On::Faza, Arg::FirstRest, F_(rakieta), FO(rakieta_rest)},
    {"postrzal", On::Faza, Arg::Flag, F_(postrzal)},
    {"do_gracza", On::Faza, Arg::Float, F_(do_gracza)},
    {"on_gracz_blizej_niz", On::Faza, Arg::NumberName, F_(on_gracz_blizej_niz),
     FO(on_gracz_blizej_niz_distance)},
    {"on_postrzal0", On::Faza, Arg::Postrzal, FL(on_postrzal), FO(on_postrzal_value), 0, 0},
    {"on_postrzal1", On::Faza, Arg::Postrzal, FL(on_postrzal), FO(on_postrzal_value), 0, 1},
    {"on_postrzal2", On::Faza, Arg::Postrzal, FL(on_postrzal), FO(on_postrzal_value), 0, 2},
    {"on_postrzal3", On::Faza, Arg::Postrzal, FL(on_postrzal), FO(on_postrzal_value), 0, 3},
    {"on_postrzal4", On::Faza, Arg::Postrzal, FL(on_postrzal), FO(on_postrzal_value), 0, 4},
    {"on_postrzal5", On::Faza, Arg::Postrzal, FL(on_postrzal), FO(on_postrzal_value), 0, 5},
    {"on_any_hit", On::Faza, Arg::Text, F_(on_any_hit)},
    {"on_kontakt", On::Faza, Arg::NameList, FL(on_kontakt), FO(on_kontakt_count), 0, postac::kMaxPhaseList},
    {"on_shooting", On::Faza, Arg::NameList, FL(on_shooting), FO(on_shooting_count), 0,
     postac::kMaxPhaseList},
    {"run_to", On::Faza, Arg::Words, FL(run_to), 0, 0, 4},
    {"on_free_left", On::Faza, Arg::Free, F_(on_free_left), FO(on_free_left_value)},
    {"on_free_right", On::Faza, Arg::Free, F_(on_free_right), FO(on_free_right_value)},
    {"on_koniec_bezier", On::Faza, Arg::Text, F_(on_koniec_bezier)},
    {"on_koniec_widzi", On::Faza, Arg::NameList, FL(on_koniec_widzi), FO(on_koniec_widzi_count), 0,
     postac::kMaxPhaseList},
    {"on_koniec", On::Faza, Arg::NameList, FL(on_koniec), FO(on_koniec_count), 0, postac::kMaxPhaseList},
    {"on_closer_widzi", On::Faza, Arg::NameList, FL(on_closer_widzi), FO(on_closer_widzi_count), 0,
     postac::kMaxPhaseList},
    {"on_closer", On::Faza, Arg::NameList, FL(on_closer), FO(on_closer_count), 0, postac::kMaxPhaseList},
    {"estimate_do_postaci", On::Faza, Arg::Text, F_(estimate_do_postaci)},
    {"estimate_do_sticka", On::Faza, Arg::Text, F_(estimate_do_sticka)},
    {"estimate_do_mesha", On::Faza, Arg::Text, F_(estimate_do_mesha)},
    {"estimate_dokladnie_do_mesha", On::Faza, Arg::TextFlag, F_(estimate_do_mesha), FO(estimate_dokladnie)},
    {"force_estimate_do_mesha", On::Faza, Arg::TextFlag, F_(estimate_do_mesha), FO(force_estimate)},
    {"force_estimate_dokladnie_do_mesha", On::Faza, Arg::TextFlag2, F_(estimate_do_mesha),
     FO(estimate_dokladnie), FO(force_estimate)},
    {"estimate_przod", On::Faza, Arg::Float, F_(estimate_przod)},
    {"estimate_do_gracza", On::Faza, Arg::Flag, F_(estimate_do_gracza)},
    {"estimate_kryjowka", On::Faza, Arg::Flag, F_(estimate_kryjowka)},
    {"estimate_od_gracza", On::Faza, Arg::Flag, F_(estimate_od_gracza)},
    {"estimate_do_strzalu", On::Faza, Arg::Flag, F_(estimate_do_strzalu)},
    {"estimate_kluczy", On::Faza, Arg::Flag, F_(estimate_kluczy)},
    {"estimate_bok", On::Faza, Arg::Flag, F_(estimate_bok)},
    {"estimate_right", On::Faza, Arg::Flag, F_(estimate_right)},
    {"estimate_left", On::Faza, Arg::Flag, F_(estimate_left)},
    {"on_reload", On::Faza, Arg::Text, F_(on_reload)},
    {"force_speed", On::Faza, Arg::Float, F_(force_speed)},
    {"strzal", On::Faza, Arg::NumberName, F_(strzal), FO(strzal_value)},
    {"strzal_mesh", On::Faza, Arg::NumberName, F_(strzal_mesh), FO(strzal_value)},
    {"mod_y", On::Faza, Arg::Float, F_(mod_y)},
    {"mod_kier", On::Faza, Arg::Float, F_(mod_kier)},
    {"mod_rot", On::Faza, Arg::Float, F_(mod_rot)},
    {"sound", On::Faza, Arg::Sound, F_(sound), FO(sound_range)},
    {"sound_2D", On::Faza, Arg::Text, F_(sound_2D)},
    {"say", On::Faza, Arg::Say, F_(say), FO(say_s), 0, 0},
    {"say_s", On::Faza, Arg::Say, F_(say), FO(say_s), 0, 1},
    {"subtitle0", On::Faza, Arg::Text, F_(subtitle0)},
    {"subtitle1", On::Faza, Arg::Text, F_(subtitle1)},
};

#undef D_
#undef DO
#undef F_
#undef FO
#undef FL
#undef DL

// Numbers go through memcpy, so an offset needs no alignment and no typed pointer into the record
// is formed.
void PutFloat(unsigned char* base, size_t offset, float v) {
    std::memcpy(base + offset, &v, sizeof v);
}

// Reads a list's count, stored as a 32-bit value at its offset.
uint32_t GetU32(const unsigned char* base, size_t offset) {
    uint32_t v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}

// Writes a number field or a list's count back at its offset.
void PutU32(unsigned char* base, size_t offset, uint32_t v) {
    std::memcpy(base + offset, &v, sizeof v);
}

// The text split at its first blank: the first word, and the remainder
// trimmed of blanks on both sides.
struct Split {
    // first is empty when the text begins with a blank, since strpbrk then finds position 0.
    std::string first, rest;
};
// Example: "0.5  cel  " gives first "0.5" and rest "cel"; text with no blank gives the whole text
// as first and an empty rest.
Split SplitFirst(const char* text) {
    Split s;
    const char* blank = std::strpbrk(text, " \t");
    if (!blank) {
        s.first = text;
        return s;
    }
    s.first.assign(text, blank);
    const char* r = blank;
    // Skips the whole run of blanks after the first word, so several spaces or tabs count as one
    // separator.
    while (*r == ' ' || *r == '\t')
        ++r;
    s.rest = r;
    // Trailing blanks are dropped as well, so the remainder can be copied as a name without them.
    while (!s.rest.empty() && (s.rest.back() == ' ' || s.rest.back() == '\t'))
        s.rest.pop_back();
    return s;
}

// rest is the line's argument from GetArgument; Word1Flag, Words, NumberWord, AnimSpeed and Sound
// instead take single words of the line through GetWord. Every list kind reads its count first and
// drops the line once the count reaches n, so extra lines are ignored without a message.
void Apply(const Keyword& k, unsigned char* base, const char* line) {
    const std::string rest = GetArgument(line);
    // a points at the main field inside the record; it is cast to char only for CopyCut, and
    // numbers still go through PutFloat and PutU32.
    char* a = reinterpret_cast<char*>(base + k.a);
    switch (k.arg) {
    case Arg::Flag:
        // A flag is one byte; a line can only set it to 1, never clear it.
        base[k.a] = 1;
        break;
    case Arg::Float:
        PutFloat(base, k.a, os::ReadFloat(rest.c_str()));
        break;
    case Arg::Int:
        // The integer is stored as its 32-bit pattern, so a negative value becomes a large
        // unsigned one.
        PutU32(base, k.a, uint32_t(os::ReadInt(rest.c_str())));
        break;
    case Arg::Text:
        CopyCut(a, k.aSize, rest.c_str());
        break;
    case Arg::TextFlag:
        CopyCut(a, k.aSize, rest.c_str());
        base[k.b] = 1;
        break;
    case Arg::TextFlag2:
        CopyCut(a, k.aSize, rest.c_str());
        base[k.b] = base[k.c] = 1;
        break;
    case Arg::Word1Flag:
        CopyCut(a, k.aSize, GetWord(line, 1));
        base[k.b] = 1;
        break;
    case Arg::NameList: {
        const uint32_t count = GetU32(base, k.b);
        // With n of 4 and a count of 4 the fifth line is dropped and the count stays 4.
        if (count >= k.n) break;
        // Entry number count lands at a + count * aSize, e.g. the third model goes at a + 2 *
        // aSize.
        CopyCut(a + count * k.aSize, k.aSize, rest.c_str());
        PutU32(base, k.b, count + 1);
        break;
    }
    case Arg::FloatList: {
        const uint32_t count = GetU32(base, k.b);
        if (count >= k.n) break;
        // Number lists are stepped by sizeof(float) from a, independent of aSize.
        PutFloat(base, k.a + count * sizeof(float), os::ReadFloat(rest.c_str()));
        PutU32(base, k.b, count + 1);
        break;
    }
    case Arg::NumberName: {
        const Split s = SplitFirst(rest.c_str());
        // Example: "strzal 0.5 glowa" stores 0.5 at b and "glowa" at a; unlike the list kinds a
        // later line overwrites both.
        PutFloat(base, k.b, os::ReadFloat(s.first.c_str()));
        CopyCut(a, k.aSize, s.rest.c_str());
        break;
    }
    case Arg::NumberNames: {
        // One count at c indexes both the names at a and the numbers at b, so entry i of each
        // belong together.
        const uint32_t count = GetU32(base, k.c);
        if (count >= k.n) break;
        const Split s = SplitFirst(rest.c_str());
        PutFloat(base, k.b + count * sizeof(float), os::ReadFloat(s.first.c_str()));
        CopyCut(a + count * k.aSize, k.aSize, s.rest.c_str());
        PutU32(base, k.c, count + 1);
        break;
    }
    case Arg::FirstRest: {
        const Split s = SplitFirst(rest.c_str());
        CopyCut(a, k.aSize, s.first.c_str());
        // The second field is cut to aSize, the room of the first field, since the row records no
        // size for b.
        CopyCut(reinterpret_cast<char*>(base + k.b), k.aSize, s.rest.c_str());
        break;
    }
    case Arg::Words:
        // All n entries are written on every such line, so a later line replaces the whole set
        // rather than appending.
        for (uint32_t i = 0; i < k.n; ++i)
            CopyCut(a + i * k.aSize, k.aSize, GetWord(line, int(i) + 1));
        break;
    case Arg::NumberWord:
        // Word 1 is the number and word 2 the name, the reverse of where they are stored (b and
        // a).
        PutFloat(base, k.b, os::ReadFloat(GetWord(line, 1)));
        CopyCut(a, k.aSize, GetWord(line, 2));
        break;
    case Arg::AnimSpeed: {
        const uint32_t count = GetU32(base, k.c);
        if (count >= k.n) break;
        // The name and its number share index count, so anim_speed_name[i] pairs with
        // anim_speed[i].
        CopyCut(a + count * k.aSize, k.aSize, GetWord(line, 1));
        PutFloat(base, k.b + count * sizeof(float), os::ReadFloat(GetWord(line, 2)));
        PutU32(base, k.c, count + 1);
        break;
    }
    case Arg::Contact:
        PutFloat(base, k.a, std::max(os::ReadFloat(rest.c_str()), kMinContactDistance));
        break;
    case Arg::Angle:
        // Degrees become radians, e.g. 90 gives pi / 2, about 1.5708.
        PutFloat(base, k.a, os::ReadFloat(rest.c_str()) * math::kPi / 180.0f);
        break;
    case Arg::Sound: {
        CopyCut(a, k.aSize, GetWord(line, 1));
        const float range = os::ReadFloat(GetWord(line, 2));
        // The range is read from word 2 alone, so anything after it on the line is not used.
        PutFloat(base, k.b, range < kMinSoundRange ? kDefaultSoundRange : range);
        break;
    }
    case Arg::Say:
        CopyCut(a, k.aSize, rest.c_str());
        // Both say and say_s fill the same text; the byte at b records which one was used last, 0
        // for say and 1 for say_s.
        base[k.b] = uint8_t(k.n);
        break;
    case Arg::Postrzal: {
        const Split s = SplitFirst(rest.c_str());
        // n picks the entry, so "on_postrzal3 x" fills entry 3 of on_postrzal with the first word
        // only.
        CopyCut(a + k.n * k.aSize, k.aSize, s.first.c_str());
        const float v = os::ReadFloat(s.rest.c_str());
        // The number at b is one value shared by all six on_postrzal rows, so the last positive
        // number in the phase wins; 0, a negative value or none keeps the previous value.
        if (v > 0.0f) PutFloat(base, k.b, v);
        break;
    }
    case Arg::Free: {
        const Split s = SplitFirst(rest.c_str());
        // Only the first word is kept as the phase name, and the remainder is read as the number.
        CopyCut(a, k.aSize, s.first.c_str());
        const float v = os::ReadFloat(s.rest.c_str());
        PutFloat(base, k.b, v == 0.0f ? kDefaultFreeValue : v);
        break;
    }
    }
}

} // namespace

// Takes the first slot whose used is 0, resets it and sets the defaults that differ from a plain
// strPostacDsc: burst on, head shots times 10 and the contact floor. Returns nullptr when every
// slot is taken, and callers then ignore the description.
strPostacDsc* PostacMgr::AllocPostacDsc() {
    for (strPostacDsc& d : m_Dsc) {
        if (d.used) continue;
        // Resetting the whole slot drops anything a previous occupant left, including its phases,
        // before the defaults are applied.
        d = strPostacDsc();
        d.used = 1;
        d.burst = 1;
        d.head_shot_multiplier = 10.0f;
        d.odleglosc_kontaktu = kMinContactDistance;
        // Each description gets "_Stick" and then "_control_" phases; ParseLine makes "_control_"
        // the current phase, so phase keywords before the first "faza" line fill it.
        CopyCut(NewFaza(&d)->name, sizeof strFaza::name, "_Stick");
        CopyCut(NewFaza(&d)->name, sizeof strFaza::name, "_control_");
        return &d;
    }
    return nullptr;
}

// A name the description holds already reopens that phase: what follows
// fills it rather than the newest one.
strFaza* PostacMgr::OpenFaza(strPostacDsc* dsc, const char* fullName) {
    // Phase names are held in kNameRoom bytes including the terminator.
    char name[postac::kNameRoom];
    // A too long name is reported to the error log and the console but still used, cut to
    // kNameRoom - 1 characters, so two long names with the same beginning open the same phase.
    if (std::strlen(fullName) > postac::kNameRoom - 1) {
        ErrorLog(fullName, nullptr);
        ErrorLog("  - zbyt dluga nazwa fazy!", nullptr);
        g_Console.Print2(fullName, " - zbyt dluga nazwa fazy!");
    }
    CopyCut(name, sizeof name, fullName);
    // FindFaza is searched with the cut name, matching how the name is stored below.
    if (strFaza* f = FindFaza(dsc, name)) return f;
    strFaza* f = NewFaza(dsc);
    CopyCut(f->name, sizeof f->name, name);
    f->on_postrzal_value = kNewPhasePostrzalValue;
    return f;
}

// dsc and faza carry state from one line to the next. "postac" is tested first and "faza" second,
// then the table; when no slot is free dsc becomes nullptr and every line up to the next "postac"
// is ignored.
void PostacMgr::ParseLine(const char* line, strPostacDsc*& dsc, strFaza*& faza) {
    if (IsKeyword(line, "postac")) {
        dsc = AllocPostacDsc();
        // Phase keywords after "postac" go to its "_control_" phase until a "faza" line; if
        // FindFaza finds none, they are skipped.
        faza = dsc ? FindFaza(dsc, "_control_") : nullptr;
        if (dsc) {
            CopyCut(dsc->name, sizeof dsc->name, GetArgument(line));
            // Repeats the floor AllocPostacDsc set, so a fresh description starts at 640 either
            // way.
            dsc->odleglosc_kontaktu = kMinContactDistance;
        }
        return;
    }
    if (!dsc) return;
    if (IsKeyword(line, "faza")) {
        const std::string name = GetArgument(line);
        faza = OpenFaza(dsc, name.c_str());
        return;
    }
    for (const Keyword& k : kKeywords) {
        if (!IsKeyword(line, k.word)) continue;
        // A description row applies even inside a phase, since the current description stays open
        // while phases change.
        if (k.on == On::Dsc)
            Apply(k, reinterpret_cast<unsigned char*>(dsc), line);
        else if (faza)
            Apply(k, reinterpret_cast<unsigned char*>(faza), line);
        // Only the first matching row is applied; a line whose first word matches no row changes
        // nothing.
        return;
    }
}

// A file that does not open is skipped without a message. The description and phase are local, so
// a file cannot add to a description begun in another file.
void PostacMgr::LoadPostacFile(const char* path) {
    os::File f = os::Open(path, "rt");
    if (!f) return;
    strPostacDsc* dsc = nullptr;
    strFaza* faza = nullptr;
    // One byte more than the length given to ReadLine; TrimRight then removes trailing blanks so
    // arguments and words end at the text.
    char line[kLineLength + 1];
    while (MoreLines(f.get(), path)) {
        ReadLine(f.get(), line, kLineLength);
        TrimRight(line);
        ParseLine(line, dsc, faza);
    }
}

void PostacMgr::LoadPostacie() {
    LoadPostacFile("scripts\\postacie.txt");
    // The fake hero takes the first free slot after those the main file filled and before any from
    // the directory; if the main file used them all it is not created.
    if (strPostacDsc* hero = AllocPostacDsc()) {
        CopyCut(hero->name, sizeof hero->name, "_fake_hero");
        // 0 is below the 640 floor, which holds only for slots made through a script "postac" line
        // or the Contact keyword.
        hero->odleglosc_kontaktu = 0.0f;
    } else {
        g_Console.Print("scripts\\postacie.txt: all description slots taken, no room for _fake_hero");
    }
    // Directory entries, empty names and names starting with '.' are skipped; the rest load in the
    // order ListDirectory returns them, each sharing the same pool of slots.
    for (const os::DirEntry& e : os::ListDirectory("scripts\\postacie\\*.txt")) {
        if (e.isDirectory || e.name.empty() || e.name[0] == '.') continue;
        char path[512];
        // snprintf cuts a path longer than 511 characters, and the cut path is still passed to
        // LoadPostacFile.
        std::snprintf(path, sizeof path, "%s\\%s", "scripts\\postacie", e.name.c_str());
        LoadPostacFile(path);
    }
}
