// The two records the character scripts fill: a description of one kind of
// character (`strPostacDsc`) and its phases (`strFaza`), each a complete
// order to the character. Every field a keyword fills carries the keyword's
// name; strings are terminated arrays cut to their room; lists keep a count.
//
// Phases live on the heap in their description's list (newest first) from
// `PostacMgr::NewFaza` until `PostacMgr::FreeDescriptions`.
#pragma once

#include <cstdint>

namespace postac {
constexpr int kMaxDescriptions = 128;
constexpr int kMaxAnimSpeeds = 64;
constexpr int kMaxModels = 8;
constexpr int kMaxHealthPhases = 8;
constexpr int kMaxPhaseList = 8; // animations and the event lists of a phase
constexpr int kMaxStrzalHero = 31;
constexpr int kNameRoom = 64;
} // namespace postac

struct strFaza {
    // identity
    uint32_t index = 0; // creation number within the description
    char name[64] = {};
    // animation
    uint32_t animacja_count = 0;
    char animacja[postac::kMaxPhaseList][64] = {};
    char animacja_dn[64] = {};
    char animacja_up[64] = {};
    char anim_on_death[64] = {};
    char animacja_face[64] = {};
    // flags block 1
    uint8_t nie_przerywaj = 0, ignore_music = 0, loop = 0, static_ = 0, show_weapon = 0, obrot_do_gracza = 0,
            na_pewno_ta_animacja = 0, estimate_dokladnie = 0, rownaj_do_podloza = 0, shut_up = 0,
            faza_estimate = 0, notice_player = 0, force_shot = 0, sniper = 0, hide_weapon = 0,
            dont_lose_weapon = 0, wylacz_postrzal = 0, ignore_gun = 0, ignore_player = 0, dont_alert = 0,
            not_solid = 0;
    // forced shots: seconds into the phase
    float strzal_hero[postac::kMaxStrzalHero] = {};
    uint32_t strzal_hero_count = 0;
    // flags block 2
    uint8_t ignore_shots = 0, tylko_gora = 0, start_OBE = 0, nie_odbiegaj = 0, ignore_glowa_gada = 0,
            preserve_sound = 0, zabij_z_fizyka = 0, fixed_rotation = 0, alarm = 0;
    // motion
    float vel = 0;
    char obrot_do_mesha[64] = {};
    char obrot_do_postaci[64] = {};
    char push[64] = {};
    uint8_t reset_sciezki = 0;
    float czas_trwania = 0;
    uint8_t bot = 0;
    uint8_t fast = 0;
    char go_to_socket[64] = {};
    uint8_t go_to_center = 0;
    char disable_texture[128] = {};
    uint8_t nie_sprawdzaj_przejechania = 0;
    char jedzie_na[64] = {};
    char jedzie_na_rest[64] = {};
    // Bezier
    char bezier[64] = {};
    uint8_t bezier_continue = 0, bezier_once = 0, bezier_flight = 0, no_interpolation = 0, force_display = 0,
            no_shadow = 0;
    // attachment
    char attach_socket[64] = {};
    char attach[64] = {};
    // script effects
    uint8_t postrzal = 0;
    char set[64] = {};
    char unset[64] = {};
    char action[64] = {};
    char setfaza0[64] = {};
    char setfaza0_postac[64] = {};
    char setfaza1[64] = {};
    char setfaza1_postac[64] = {};
    char strzal[64] = {};
    char strzal_mesh[64] = {};
    char rakieta[64] = {};
    char rakieta_rest[64] = {};
    // one-shot flags
    uint8_t self_delete = 0, strzal_raz = 0, zabij = 0, odepchnij_gracza = 0, patrol = 0;
    // estimates
    uint8_t estimate_do_gracza = 0, estimate_kryjowka = 0, estimate_od_gracza = 0, estimate_do_strzalu = 0,
            estimate_kluczy = 0, estimate_bok = 0, estimate_right = 0, estimate_left = 0;
    char estimate_do_mesha[64] = {};
    char estimate_do_postaci[64] = {};
    char estimate_do_sticka[64] = {};
    float estimate_przod = 0;
    uint8_t force_estimate = 0;
    // turning and shooting
    uint8_t poziomy_skret_do_gracza = 0, pionowy_skret_do_gracza = 0, moze_strzelac_w_wezle = 0,
            strzal_slepy = 0, explode = 0, immortal = 0;
    // modifiers
    float force_speed = 0, mod_obrotu = 1.0f, mod_y = 0, mod_kier = 0, mod_rot = 0, strzal_value = 0,
          obrot = 0;
    char obrot_pion_do_gracza[64] = {};
    // health reactions
    char health_detect_faza[postac::kMaxHealthPhases][64] = {};
    float health_detect_hp[postac::kMaxHealthPhases] = {};
    uint32_t health_detect_faza_count = 0;
    // event phases
    char on_kontakt[postac::kMaxPhaseList][64] = {};
    uint32_t on_kontakt_count = 0;
    char on_koniec[postac::kMaxPhaseList][64] = {};
    uint32_t on_koniec_count = 0;
    char on_koniec_widzi[postac::kMaxPhaseList][64] = {};
    uint32_t on_koniec_widzi_count = 0;
    char on_shooting[postac::kMaxPhaseList][64] = {};
    uint32_t on_shooting_count = 0;
    // run order: target object, Bezier, phase, phase
    char run_to[4][64] = {};
    float do_gracza = 0;
    char on_closer[postac::kMaxPhaseList][64] = {};
    uint32_t on_closer_count = 0;
    char on_closer_widzi[postac::kMaxPhaseList][64] = {};
    uint32_t on_closer_widzi_count = 0;
    // hit and end phases
    char on_reload[64] = {};
    char on_postrzal[6][64] = {};
    float on_postrzal_value = 0;
    char on_free_left[64] = {};
    float on_free_left_value = 0;
    char on_free_right[64] = {};
    float on_free_right_value = 0;
    char on_any_hit[64] = {};
    char on_brak_jedzie[64] = {};
    float on_gracz_blizej_niz_distance = 0;
    char on_gracz_blizej_niz[64] = {};
    char on_death_activate[64] = {};
    char on_death_destroy[64] = {};
    char on_koniec_bezier[64] = {};
    // sound and text
    char sound[128] = {};
    float sound_range = 0;
    char sound_2D[128] = {};
    char print[128] = {};
    char subtitle0[128] = {};
    char subtitle1[128] = {};
    char FX[64] = {};
    char FX_socket[64] = {};
    char say[64] = {};
    uint8_t say_s = 0;
    char dialogue[3][64] = {};
    char hero_dialogue[64] = {};
    uint8_t stop_dialogue = 0;
    // list links: the newer and the older phase
    strFaza* prev = nullptr;
    strFaza* next = nullptr;
};

struct strPostacDsc {
    char anim_speed_name[postac::kMaxAnimSpeeds][64] = {};
    float anim_speed[postac::kMaxAnimSpeeds] = {};
    uint32_t anim_speed_count = 0;
    uint8_t used = 0;
    char name[64] = {};
    uint8_t sounds_preloaded = 0;
    uint8_t debug_position = 0, silent = 0, burst = 0, zbrojny = 0;
    uint8_t zbrojny_extra = 0; // the byte after `zbrojny`, copied to each character
    uint8_t hero = 0, civilian = 0;
    char global_health_detect_faza[postac::kMaxHealthPhases][64] = {};
    float global_health_detect_hp[postac::kMaxHealthPhases] = {};
    uint32_t global_health_detect_faza_count = 0;
    float head_shot_multiplier = 0;
    uint32_t sound_category = 0;
    char model[postac::kMaxModels][256] = {};
    uint32_t model_count = 0;
    char global_on_death_destroy[64] = {};
    char global_on_death_activate[64] = {};
    char global_on_gracz_dalej_niz[64] = {};
    float global_on_gracz_dalej_niz_distance = 0;
    float corpse_disappear_time = 0;
    uint8_t nie_wyrzucaj_apteczki = 0;
    char weapon[128] = {};
    char disable_texture_on_death[128] = {};
    char socket_breath[64] = {};
    char socket_eyes[64] = {};
    char anim_on_alarm[64] = {};
    char smierc_gracza[64] = {};
    char default_faza[64] = {};
    strFaza* faza = nullptr; // newest first
    uint32_t phase_count = 0;
    float HP = 0;
    float odleglosc_kontaktu = 0;
    float kat_kontaktu = 0; // radians
    uint8_t deaf = 0, nie_patrz_na_gracza = 0, nie_krwaw = 0, nie_zostawiaj_gana = 0, plama_krwi = 0,
            graj_dzwiek_smierci = 0, weryfikuj_po_sejwie = 0, smoke_on_hit = 0, explosion_on_death = 0,
            kick_spine_on_death = 0, nie_rozsuwaj = 0, destroy_on_death = 0;
};

// Hats that fit one character model: where they sit and the hat models.
struct strHat {
    char model[256] = {};
    char socket[64] = {};
    char hat[8][256] = {};
    uint32_t hat_count = 0;
};
