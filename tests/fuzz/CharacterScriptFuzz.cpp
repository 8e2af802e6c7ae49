// libFuzzer target: any bytes as "scripts\postacie.txt" and, from the same
// input, "scripts\character_hats.txt". The readers must finish every input
// without a crash, a read outside its data or a write outside a field; every
// kept string must end inside its field, every count stay within its list,
// and each description's phase list must hold as many phases as it counts,
// each findable by its name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "actors/characters/PostacMgr.h"
#include "game/GameStart.h"
#include "tests/fuzz/FuzzSupport.h"

namespace character_script_fuzz {

namespace {

PostacMgr* g_Mgr = nullptr;

void AtExit() {
    delete g_Mgr;
}

template <size_t N> void CheckEnds(const char (&field)[N]) {
    if (std::memchr(field, 0, N) == nullptr) std::abort();
}

void CheckPhase(PostacMgr& mgr, strPostacDsc& d, const strFaza& f) {
    CheckEnds(f.name);
    CheckEnds(f.sound);
    CheckEnds(f.print);
    CheckEnds(f.FX_socket);
    CheckEnds(f.jedzie_na_rest);
    for (const auto& s : f.run_to)
        CheckEnds(s);
    for (const auto& s : f.on_postrzal)
        CheckEnds(s);
    if (f.animacja_count > postac::kMaxPhaseList || f.on_koniec_count > postac::kMaxPhaseList ||
        f.on_kontakt_count > postac::kMaxPhaseList || f.health_detect_faza_count > postac::kMaxHealthPhases ||
        f.strzal_hero_count > postac::kMaxStrzalHero)
        std::abort();
    // Names repeat only by reopening, so the first of a name is this one.
    if (mgr.FindFaza(&d, f.name) != &f) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({"scripts"}, {}), StartGameLayers(),
                            g_Mgr = new PostacMgr, std::atexit(AtExit), true);
    (void)prepared;
    fuzz::WriteInput("scripts/postacie.txt", data, size);
    fuzz::WriteInput("scripts/character_hats.txt", data, size);
    g_Mgr->LoadPostacFile("scripts\\postacie.txt");
    for (strPostacDsc& d : g_Mgr->m_Dsc) {
        if (!d.used) continue;
        CheckEnds(d.name);
        CheckEnds(d.weapon);
        for (const auto& m : d.model)
            CheckEnds(m);
        if (d.model_count > postac::kMaxModels || d.anim_speed_count > postac::kMaxAnimSpeeds ||
            d.global_health_detect_faza_count > postac::kMaxHealthPhases || d.odleglosc_kontaktu < 640.0f)
            std::abort();
        uint32_t phases = 0;
        for (const strFaza* f = d.faza; f; f = f->next, ++phases)
            CheckPhase(*g_Mgr, d, *f);
        if (phases != d.phase_count) std::abort();
        if (!g_Mgr->FindDescription(d.name)) std::abort();
    }
    g_Mgr->LoadCharacterHats();
    if (g_Mgr->m_dwHatCount > PostacMgr::MAX_HATS) std::abort();
    for (const strHat& h : g_Mgr->m_Hats) {
        CheckEnds(h.model);
        CheckEnds(h.socket);
        if (h.hat_count > 8) std::abort();
    }
    g_Mgr->FreeDescriptions();
    return 0;
}

} // namespace character_script_fuzz
