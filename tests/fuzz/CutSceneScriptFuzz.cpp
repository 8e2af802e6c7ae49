// libFuzzer target: any bytes as "scripts\cutscenes\scene.txt", read as the
// game reads its cut-scenes at start-up. The reader must finish every input
// without a crash or a read outside its data; every kept text must end inside
// its field, every list count stay within its list, every actor index within
// the cast, and each scene must be found by its own name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/FileHelpers.h"
#include "game/GameStart.h"
#include "game/story/CutSceneScript.h"
#include "tests/fuzz/FuzzSupport.h"

namespace cutscene_script_fuzz {

namespace {

template <size_t N> void CheckEnds(const char (&field)[N]) {
    if (std::memchr(field, 0, N) == nullptr) std::abort();
}

template <size_t N, size_t M> void CheckEnds(const char (&fields)[N][M]) {
    for (const auto& f : fields)
        CheckEnds(f);
}

void CheckCount(int32_t count, int32_t limit) {
    if (count < 0 || count > limit) std::abort();
}

void CheckActor(int32_t actor) {
    if (actor < 0 || actor >= cutscene::MAX_ACTORS) std::abort();
}

void CheckPhase(const strphase& p) {
    CheckEnds(p.szName);
    CheckEnds(p.szNextPhase);
    CheckEnds(p.szRunWorld);
    CheckEnds(p.szMusic);
    CheckEnds(p.szSound2D);
    CheckEnds(p.szCameraSocket);
    CheckEnds(p.szActorSocket);
    CheckEnds(p.szActorAnim);
    CheckEnds(p.szActorAnimUpper);
    CheckEnds(p.szActorAnimLower);
    CheckEnds(p.szActorAnimFace);
    CheckEnds(p.szGuideAnim);
    CheckEnds(p.szPicture);
    CheckCount(p.iNumMeshes, 9);
    CheckCount(p.iNumHiddenSectors, 8);
    CheckCount(p.iNumShownSectors, 8);
    CheckCount(p.iNumJumps, 8);
    CheckCount(p.iNumShots, 63);
    CheckCount(p.iNumBlood, 7);
    CheckCount(p.iNumKills, 15);
    CheckCount(p.iNumGuideFx, 16);
    CheckCount(p.iNumActorFx, 127);
    CheckCount(p.iNumAttached, 15);
    CheckCount(p.iNumVoices, 15);
    CheckCount(p.iNumSubtitles, 15);
    CheckCount(p.iNumAnimPlay, 7);
    CheckCount(p.iNumAnimPause, 7);
    CheckCount(p.iNumAnimStop, 7);
    for (int i = 0; i < p.iNumShots; ++i)
        CheckActor(p.shots[i].iActor);
    for (int i = 0; i < p.iNumBlood; ++i)
        CheckActor(p.blood[i].iActor);
    for (int i = 0; i < p.iNumKills; ++i) {
        CheckActor(p.kills[i].iVictim);
        CheckActor(p.kills[i].iFromActor);
    }
    for (int i = 0; i < p.iNumActorFx; ++i)
        CheckActor(p.actorFx[i].iActor);
    for (int i = 0; i < p.iNumAttached; ++i)
        CheckActor(p.attached[i].iActor);
    if (p.iNoShadowActor < 0 || p.iNoShadowActor > cutscene::MAX_ACTORS) std::abort();
    if (!(p.fTimeSpeed >= cutscene::MIN_TIME_SPEED)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({"scripts/cutscenes"}, {}), StartGameLayers(), true);
    (void)prepared;
    fuzz::WriteInput("scripts/cutscenes/scene.txt", data, size);
    cutscene::ScriptList list;
    list.LoadAllScripts();
    for (const strscene* s = list.Head(); s; s = s->pNext) {
        CheckEnds(s->szName);
        CheckEnds(s->szModel);
        CheckEnds(s->szActor);
        CheckEnds(s->szActorWeapon);
        CheckEnds(s->szFirstPhase);
        CheckEnds(s->szWorldOnEnd);
        CheckEnds(s->szSceneOnEnd);
        CheckEnds(s->szActionOnEnd);
        const strscene* found = list.FindScene(s->szName);
        if (!found || StrCmpNoCase(found->szName, s->szName) != 0) std::abort();
        for (const strphase* p = s->pPhases; p; p = p->pNext)
            CheckPhase(*p);
    }
    return 0;
}

} // namespace cutscene_script_fuzz
