// Phase switching: `SetFaza` carries out a phase's orders in their fixed
// order; the phase's animation; the end of a phase choosing the next one;
// suspension; the model's placement and the path's reset.
//
// A switch may start others (a redirect, a failed route falling back, the
// orders to other characters); their depth is bounded so that two phases
// naming each other end instead of exhausting the stack.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacHelpers.h"
#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "world/Engine.h"
#include "world/ObeCamera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

using postac::kBotStoi;
using postac::Late;
using postac::Random01;
using postac::ScriptedCamera;

// Force that a phase's `push` order gives to the world object it names.
constexpr float kPushForce = 80.0f;
// Written into every entry of the model's cached distances. The first value is set at the start of
// each switch. The second is set once the phase is found and its orders did not delete the
// character. A missing phase or a model-less character keeps the first.
constexpr float kSwitchDistance = 1e8f, kSettledDistance = 1e11f;
// A bot whose timer is under 4 s and that is sent to a bot phase other than an estimate or
// `kBotStoi` is sent to `kBotStoi` instead.
constexpr float kBotIdleSeconds = 4.0f;
// Height above the character's position at which a phase's FX spawns when the phase names no
// socket, or names one the model lacks.
constexpr float kFxHeight = 32.0f;
constexpr float kStrikeDamage = 40.0f;
constexpr float kLoopSoundHeight = 64.0f;
// Blend time of a phase animation. It is used as is for upper, lower and face tracks; the
// full-body track uses it unless the switch asks for a cut.
constexpr float kBlendTime = 0.2f;
// A state timer above this makes the full-body animation cut in with no blend. For example, a
// timer at 2.5 s gives a blend of 0, while 1.9 s gives 0.2 s.
constexpr float kAnimationStateLimit = 2.0f;
constexpr uint32_t kVisible = 1, kForceDisplay = 32;
// Second flag word stamped on an object a phase attaches; the value is chosen by whether shadows
// are drawn.
constexpr uint32_t kCarriedFlags2 = 0x20211000, kCarriedFlags2NoShadows = 0x38211000;

// Case-insensitive name equality, matching how phases are looked up.
bool Same(const char* a, const char* b) {
    return StrCmpNoCase(a, b) == 0;
}

// True the first time the character is sent to this missing phase: a
// character that asks for it every frame would fill the log.
bool FirstTimeMissing(strpostac* p, const char* name) {
    uint32_t hash = 2166136261u; // FNV-1a, without regard to case as phases are found
    for (const char* c = name; *c; ++c)
        hash = (hash ^ uint8_t(std::tolower(uint8_t(*c)))) * 16777619u;
    hash |= 1; // 0 marks a free entry
    for (uint32_t known : p->dwMissingPhases)
        if (known == hash) return false;
    // The table is a ring. Once every slot is filled, each new missing name overwrites the oldest,
    // so that name may be logged again later.
    constexpr uint32_t kKept = sizeof p->dwMissingPhases / sizeof p->dwMissingPhases[0];
    p->dwMissingPhases[p->dwMissingPhaseNext++ % kKept] = hash;
    return true;
}

} // namespace

// Entry point for every phase switch, including nested ones. It guards against null input and
// against runaway chains, then hands a private copy of the name to `SwitchFaza`.
void PostacMgr::SetFaza(strpostac* p, const char* phase) {
    if (!p || !phase) return;
    // A cut chain drops every switch it still asks for, so that a tree of
    // orders (two characters' setfaza0 and setfaza1 naming each other) ends
    // with one line, not one per leaf.
    if (m_bSetFazaChainCut) return;
    // At the depth limit, one line is printed and the cut flag is raised. Every switch still
    // queued below the outermost call is then dropped silently.
    if (m_iSetFazaDepth >= kMaxSetFazaDepth) {
        g_Console.Printf("SetFaza: too deep a chain of phase switches, dropped: %s -> %s", p->szName, phase);
        m_bSetFazaChainCut = 1;
        return;
    }
    char name[64];
    CopyCut(name, sizeof name, phase); // the caller's text may live in what the switch changes
    // The depth counter returns to 0 only when the outermost call finishes. Only then is the cut
    // flag cleared, so the next independent switch starts fresh.
    ++m_iSetFazaDepth;
    SwitchFaza(p, name);
    if (--m_iSetFazaDepth == 0) m_bSetFazaChainCut = 0;
}

// Performs the switch: it carries out the phase's orders in a fixed order. Several early returns
// leave the previous phase active, namely on a missing phase, a bot redirect, self-deletion, a
// partner run, suspension, or too many failed estimates.
void PostacMgr::SwitchFaza(strpostac* p, const char* name) {
    strPostacDsc* dsc = p->pDsc;
    // Nothing changes for a character with no description, a dead one or a fake hero, not even its
    // one-shot animation.
    if (!dsc || p->bDead || p->bFakeHero) return;
    p->szOneShotAnim[0] = 0;
    p->bOneShot = 0;
    if (Debug > 0) g_Console.Print4(p->szName, " - PostacMgr.SetFaza(", name, ")");
    // The path's first point is moved to where the character stands, so a walk resumed later
    // starts from here.
    if (p->bWalkingPath) p->vPathPoints[0] = p->vPosition;
    p->bPhaseByte = 0;
    p->bHeadingForPlayer = 0; // walking: only the estimate that set it keeps it
    ObjectRecord* model = p->hObjects[0];
    if (!model) return;
    // Set before the lookup, so a missing phase still leaves the model marked as switching and due
    // a refresh.
    for (float& d : model->fCachedDistance)
        d = kSwitchDistance;
    model->bCachedDistanceFlag = 0;
    model->bRefreshPending = 1;

    strFaza* f = FindFaza(dsc, name);
    // A missing phase suspends the character; its name is logged only the first time through
    // `FirstTimeMissing`.
    if (!f) {
        if (FirstTimeMissing(p, name))
            g_Console.Printf("Nie znaleziono fazy \"%s\" u postaci %s", name, dsc->name);
        Suspend(p);
        return;
    }
    if (p->bBot && p->fBotTimer < kBotIdleSeconds && f->bot && !f->faza_estimate &&
        !Same(f->name, kBotStoi)) {
        // This redirect is itself a nested `SetFaza` and counts toward the depth limit.
        SetFaza(p, kBotStoi);
        return;
    }
    // These orders run before the suspension and failure checks. They happen even when the phase
    // never becomes active, and even for a self-deleting phase.
    if (f->start_OBE) g_ObeCamera.Start(p);
    if (f->strzal_hero_count) std::memset(p->bShotFired, 0, sizeof p->bShotFired);
    if (f->print[0]) g_Console.Print(f->print);
    if (f->push[0])
        if (ObjectRecord* h = g_Engine.FindObjectByName(f->push)) PushObject(p, h, kPushForce);
    if (f->faza_estimate) p->bEstimatePending = 1;
    if (!f->bot) p->hCoverChoice = nullptr;
    const actorhooks::Hooks& hooks = actorhooks::Installed();
    if (f->set[0]) hooks.SetVariable(f->set, model);
    if (f->unset[0]) hooks.UnsetVariable(f->unset, model);
    if (f->action[0]) g_Engine.FireAction(f->action, 0);
    // Self-deletion stops here. `pFaza` still names the previous phase, and the cached distances
    // keep the switching value.
    if (f->self_delete) {
        p->bDeleteRequested = 1;
        return;
    }
    for (float& d : model->fCachedDistance)
        d = kSettledDistance;
    model->bCachedDistanceFlag = 0;
    // During a partner run only the orders above are carried out; the phase is not made active.
    if (p->bPartnerRun) return;

    p->fTimeInPhase = 0;
    p->bRiding = 0;
    const strFaza* previous = p->pFaza;
    // Records whether the outgoing non-bot phase was a shooting one, either firing once or with a
    // shot interval.
    if (previous && !previous->bot) p->bWasShooting = previous->strzal_raz || previous->strzal_value != 0.0f;
    const bool late = Late();
    if (Debug >= 2 && late) g_Console.Printf("SetFaza: %s %s", p->szName, f->name);
    // A suspended character has its phase timer and riding flag reset but keeps its old phase;
    // `Suspend` stores the phase to come back to.
    if (p->bSuspended) {
        if (Debug >= 3 && late) g_Console.Print("wychodze z SetFaza, bo Suspended");
        return;
    }
    // Contact phases, the wide-screen view or a scripted camera forgive all failed estimates.
    // Without them, more failures than the manager's limit suspend the character instead.
    if (HasContactPhases(p) || WideScreen || g_Engine.m_bScriptedCamera) p->dwFailedEstimates = 0;
    if (p->dwFailedEstimates > m_dwFailureLimit) {
        if (Debug >= 3 && late) g_Console.Print2("suspend postaci ", p->szName);
        Suspend(p);
        return;
    }
    // Force-display sets both the visible and force-display bits. Any other phase clears only
    // force-display and leaves visibility as it was.
    if (f->force_display) {
        SetObjectFlags(model, kVisible | kForceDisplay, kVisible | kForceDisplay);
        model->bAnimate = 1;
    } else {
        SetObjectFlags(model, 0, kForceDisplay);
    }
    if (p->bBezierMoving && !f->bezier_continue) EndOfBezierAnimation(p);
    p->bRiding = f->jedzie_na[0] != 0;
    CopyCut(p->szRiding, sizeof p->szRiding, f->jedzie_na);
    if (Debug >= 3 && late) g_Console.Print2("w srodku SetFaza dla ", p->szName);
    if (Debug >= 2 && late) g_Console.Print("SetFaza: przed UpdateTargetsAndVisParams");
    // Runs before `notice_player` copies `vTargetEye` into the target position below.
    UpdateTargetsAndVisParams(p, true);
    // A riding character is not given a nearest place.
    if (!p->pPlace && !p->bRiding) g_PathMgr.FindNearestPlace(p);
    // The path is emptied without clearing `bWalkingPath`; only `reset_sciezki`'s `ResetPath`
    // clears that flag.
    p->dwNumPathPlaces = 0;
    p->dwNumPathPoints = 0;
    p->dwNextPathPoint = 0;
    if (f->notice_player) p->vTargetPosition = p->vTargetEye;
    // `bBot` still holds the outgoing phase's value here. The cover choice is dropped only when
    // the previous phase was not a bot phase.
    if (previous && !p->bBot) p->hCoverChoice = nullptr;

    // The phase becomes the active one.
    p->bBot = f->bot;
    p->pFaza = f;
    CopyCut(p->szPhase, sizeof p->szPhase, f->name);
    // This is written into the phase itself, so the flag stays set for every later entry of it. It
    // is set before `PlayPhaseAnimation` reads it, which makes the centred model cut in without a
    // blend.
    if (f->go_to_center) f->no_interpolation = 1;
    p->bWasEstimate = f->faza_estimate;
    if (f->go_to_center) GoToCenter(p);
    if (f->go_to_socket[0]) GoToSocket(p, f->go_to_socket);
    // Bot and estimate phases play no animation of their own. The skin is brought up to date at
    // once, so sockets read later in this switch (FX, attach) use the new pose.
    if (!f->bot && !f->faza_estimate) {
        PlayPhaseAnimation(p, f->loop);
        if (ESkinMesh* skin = model->SkinMesh()) {
            skin->Update();
            skin->UpdateNodeMatrices();
        }
    }
    if (f->reset_sciezki) ResetPath(p);
    if (f->obrot_do_mesha[0])
        if (ObjectRecord* h = g_Engine.FindObjectByName(f->obrot_do_mesha)) p->vLookTarget = h->vPosition;
    // The held weapon's visible bit follows `hide_weapon` on every switch, so a phase without the
    // flag shows it again.
    if (p->hWeapon) SetObjectFlags(p->hWeapon, f->hide_weapon ? 0 : kVisible, kVisible);
    AttachPhaseObject(p, f);

    if (Debug >= 3 && late) g_Console.Print2("SetFaza: przed strzelaniem ", f->name);
    p->fShotTimer = 0;
    // `strzal_raz` fires one shot on entry to a non-bot phase, after the shot timer restarts.
    if (f->strzal_raz && !f->bot) StrzalWlasciwy(p, false);
    // A weapon without a delay must not silence its carrier: the phase then
    // keeps its own value.
    if ((f->strzal_value > 0 || f->bot) && p->pHeldItem && p->pHeldItem->pDescription &&
        p->pHeldItem->pDescription->fShootDelay > 0)
        f->strzal_value = p->pHeldItem->pDescription->fShootDelay;
    if (f->FX[0]) {
        math::Vec3 at = p->vPosition + math::Vec3{0.0f, kFxHeight, 0.0f};
        math::Vec3 socket;
        orientation o;
        // A named socket that the model has replaces the default point 32 units above the feet.
        if (f->FX_socket[0] && ReadObjectSocket(model, f->FX_socket, &socket, &o)) at = socket;
        g_FxMgr.SpawnFxByName(f->FX, &at, nullptr);
    }
    if (Debug >= 3 && late) g_Console.Print("SetFaza: przed patrolem ");
    // A patrol phase that could not start a walk falls back to the default phase, unless it is
    // that phase, which would otherwise loop.
    if (f->patrol) {
        BotPickNextNode(p);
        if (!p->bWalkingPath && !Same(f->name, dsc->default_faza)) {
            SetFaza(p, dsc->default_faza);
            return;
        }
    }
    if (f->rakieta[0]) LaunchRocket(p, f->rakieta, f->rakieta_rest);
    if (Debug >= 3 && late) g_Console.Print("SetFaza: przed SetFazaBiegi ");
    SetFazaBiegi(p, f);
    if (Debug >= 3 && late) g_Console.Print("SetFaza: PO SetFazaBiegi ");
    if (f->odepchnij_gracza) StrikePlayer(p);
    // A new sound replaces the character's loop. A phase with none stops the loop unless it asks
    // to keep it.
    if (f->sound[0]) {
        StartLoopSound(p, f->sound, f->sound_range);
        if (Debug > 0) g_Console.Print2(" Sound: ", f->sound);
    } else if (!f->preserve_sound) {
        StopLoopSound(p);
    }
    if (f->sound_2D[0]) {
        g_SoundMgr.PlaySoundOnce(f->sound_2D, 1.0f, 0.0f);
        if (Debug > 0) g_Console.Print2(" Sound2D: ", f->sound_2D);
    }
    if (Debug >= 3 && late) g_Console.Print("SetFaza: przed ustawieniem faz ");
    // Orders to other characters run in a fixed order, `setfaza0` then `setfaza1`, and an empty
    // phase name is skipped. Each goes through `SetFazaByName`, so their switches nest under this
    // one and share its depth limit.
    const char* orders[2][2] = {{f->setfaza0_postac, f->setfaza0}, {f->setfaza1_postac, f->setfaza1}};
    for (const auto& order : orders) {
        if (!order[1][0]) continue;
        if (Debug > 0) g_Console.Print4("Ustawiam postaci ", order[0], " faze ", order[1]);
        SetFazaByName(order[0], order[1]);
    }
    // "say_s" names its speaker under the subtitle, "say" does not.
    if (f->say[0]) PlayPhaseVoice(p, f->say, !f->say_s, false);
    // The two other dialogue participants are looked up by name and may be null.
    if (f->dialogue[0][0]) {
        if (Debug > 0) g_Console.Printf("Uruchamiam dialog \"%s\"", f->dialogue[0]);
        hooks.StartDialogue(f->dialogue[0], p, FindByName(f->dialogue[1], true),
                            FindByName(f->dialogue[2], true));
    }
    if (f->hero_dialogue[0]) {
        g_Console.Printf("Uruchamiam hero dialogue \"%s\"", f->hero_dialogue);
        hooks.StartHeroDialogue(f->hero_dialogue);
    }
    if (f->stop_dialogue) {
        g_Console.Print("Stopping dialogue");
        hooks.StopDialoguesWithActor(p, false);
        g_Console.Print("Dialogue stopped");
    }
    if (p->bRiding) UpdateJazde(p);
    if (f->bezier[0]) StartBezierMove(p);
    if (f->run_to[0][0]) {
        if (Debug > 0) g_Console.Print("Odpalam PostacRunTo ");
        PostacRunTo(p, f->run_to[0], f->run_to[1], f->run_to[2], f->run_to[3]);
    }
    // Death comes last, after every other order of the phase has been applied.
    if (f->zabij || f->zabij_z_fizyka) Zabij(p, nullptr, nullptr, nullptr, false, false);
    if (Debug >= 2 && late) g_Console.Print2("Wychodze z SetFaza ", p->szName);
}

// Teleports the character. `ResetPath` finds a place from the old position before `vPosition` is
// updated, and `pPlace` is then cleared. This is why both callers search for the nearest place
// again afterwards.
void PostacMgr::MoveModelTo(strpostac* p, const math::Vec3& at) {
    SetPosition(p, at, p->oStart);
    ResetPath(p);
    p->vPosition = at;
    p->vPathPoints[0] = at;
    p->pPlace = nullptr;
    p->dwNumPathPoints = 0;
    p->pGoalPlace = nullptr;
    SetObjectPosition(p->hObjects[0], at);
}

void PostacMgr::GoToCenter(strpostac* p) {
    if (Debug >= 2) g_Console.Print(" chce do Center");
    ObjectRecord* model = p->hObjects[0];
    // Node matrices are refreshed first so that the `Bip01` position read next matches the current
    // pose.
    if (ESkinMesh* skin = model->SkinMesh()) skin->UpdateNodeMatrices();
    math::Vec3 root;
    // Without the node, the character is not moved and a line is printed.
    if (!GetObjectNodePosition(model, "Bip01", &root)) {
        g_Console.Print2("Go to center: nie znalazlem Bip01 dla ", p->szName);
        return;
    }
    MoveModelTo(p, root);
    g_PathMgr.FindNearestPlace(p);
}

void PostacMgr::GoToSocket(strpostac* p, const char* socket) {
    if (Debug >= 2) g_Console.Print2(" chce do socketa ", socket);
    math::Vec3 at;
    orientation o;
    // A socket the model lacks leaves the character where it is.
    if (!ReadObjectSocket(p->hObjects[0], socket, &at, &o)) {
        if (Debug >= 2) g_Console.Print("Socketa nie znaleziono!");
        return;
    }
    MoveModelTo(p, at);
    if (Debug >= 2) g_Console.Print("Jest socket OK");
    g_PathMgr.FindNearestPlace(p);
}

void PostacMgr::AttachPhaseObject(strpostac* p, strFaza* f) {
    // The carried object is released when the new phase attaches nothing or names a different
    // object. The same name keeps it and re-applies the carried settings. If the new object cannot
    // be found, the old one has still been released.
    if (p->hAttached && (!f->attach[0] || !Same(p->hAttached->szName, f->attach))) {
        p->hAttached->bCarried = 0;
        p->hAttached->hCarrier = nullptr;
        p->hAttached = nullptr;
        p->szAttachPhase[0] = 0;
    }
    if (!f->attach[0]) return;
    ObjectRecord* h = g_Engine.FindObjectByName(f->attach);
    if (!h) return;
    h->bCarried = 1;
    h->hCarrier = p->hObjects[0];
    SetObjectFlags2(h, DrawShadows ? kCarriedFlags2 : kCarriedFlags2NoShadows, ~0u);
    CopyCut(h->szCarrierSocket, sizeof h->szCarrierSocket, f->attach_socket);
    p->hAttached = h;
    CopyCut(p->szAttachPhase, sizeof p->szAttachPhase, f->name);
}

// ---- The phase's animation --------------------------------------------------------------

void PostacMgr::ResolveRunAnimation(const strpostac* p, char* out, size_t size, const char* wanted) {
    // Unarmed characters cannot run with a weapon raised, so either weapon-run animation becomes
    // `biegnie_3` or `biegnie_2` at even odds before the name is resolved.
    const bool unarmed = !p->pHeldItem;
    if (unarmed && (Same(wanted, "biegnie_bron_celujac") || Same(wanted, "biegnie_bron_przed_soba")))
        wanted = (os::Rand() & 1) ? "biegnie_3" : "biegnie_2";
    CopyCut(out, size, ResolveAnimationName(p, wanted));
}

void PostacMgr::PlayPhaseAnimation(strpostac* p, bool loop) {
    strFaza* f = p->pFaza;
    ObjectRecord* model = p->hObjects[0];
    if (!f || f->bot || !model || !model->SkinMesh()) return;
    const char* wanted;
    // A suspended character looks around instead: to the left two times in three, to the right one
    // time in three.
    if (p->bSuspended) {
        wanted = os::Rand() % 3 < 2 ? "rozglada_sie_z_kucania_lewa" : "rozglada_sie_z_kucania_prawa";
    } else {
        // The list count is clamped to the array size. With 3 names, `Rand() % 3` picks one; with
        // 0 or 1, entry 0 is used.
        const uint32_t count = std::min<uint32_t>(f->animacja_count, postac::kMaxPhaseList);
        wanted = f->animacja[count > 1 ? uint32_t(os::Rand()) % count : 0];
        if (Same(wanted, "stoi_3") && (os::Rand() & 1)) wanted = "stoi_4";
    }
    char animation[64];
    ResolveRunAnimation(p, animation, sizeof animation, wanted);
    // `EndOfAnimation` reads this flag: a non-bot phase whose animation the model lacks never ends
    // by its animation.
    p->bPhaseAnimationPlayed = ObjectHasAnimation(model, animation);
    if (!p->bPhaseAnimationPlayed) {
        g_Console.Print3(p->szName, " nie ma animacji \"", animation);
        // Without the full-body animation, the phase's separate upper and lower tracks are tried,
        // and nothing is recorded as playing.
        if (f->animacja_up[0]) SetObjectUpperAnimation(model, f->animacja_up, loop, kBlendTime);
        if (f->animacja_dn[0]) SetObjectLowerAnimation(model, f->animacja_dn, loop, kBlendTime);
        return;
    }
    if (Debug > 0) g_Console.Print4("Ustawiam postaci ", p->szName, " animacje ", animation);
    // Either a phase asking for no interpolation or a long-running animation state turns the blend
    // into a cut.
    const bool cut = f->no_interpolation || p->fAnimStateTimers[0] > kAnimationStateLimit ||
                     p->fAnimStateTimers[1] > kAnimationStateLimit;
    const float blend = cut ? 0.0f : kBlendTime;
    if (Debug > 0) g_Console.Printf("fInterpolation == %f", double(blend));
    SetObjectAnimation(model, animation, loop, blend, 1.0);
    CopyCut(p->szAnimation, sizeof p->szAnimation, animation);
    p->bAnimationLoop = loop;
    if (f->animacja_face[0]) SetObjectFaceAnimation(model, f->animacja_face, true, blend);
}

// ---- The end of a phase ------------------------------------------------------------------

void PostacMgr::EndOfAnimation(strpostac* p) {
    const strFaza* f = p ? p->pFaza : nullptr;
    // Looping phases, the dead, and characters waiting for an animation never end a phase here.
    if (!f || f->loop || p->bDead || p->bWaitForAnimation) return;
    if (!p->bPhaseAnimationPlayed && !f->bot) return;
    // A phase with a duration lasts at least that long, whatever its animation does.
    if (f->czas_trwania > 0 && p->fTimeInPhase < f->czas_trwania) return;
    // An estimate ends only once a non-bot has stopped walking. A bot must first spend over 6 s in
    // it while seeing its target, or over 3 s otherwise.
    if (Same(f->name, "estimate")) {
        if (!f->bot && p->bWalkingPath) return;
        if (f->bot && p->fTimeInPhase <= (p->bSeesTarget ? 6.0f : 3.0f)) return;
    }
    if (Debug > 2 && Late()) g_Console.Print2("Koniec animacji postaci ", p->szName);
    // Whether a side step is open is asked only of a phase that can take it.
    if (f->on_free_left[0]) p->bFreeLeft = CanSidestepLeft(p);
    if (f->on_free_right[0]) p->bFreeRight = CanSidestepRight(p);
    EndOfPhase(p);
}

void PostacMgr::EndOfPhase(strpostac* p) {
    const strFaza* f = p ? p->pFaza : nullptr;
    if (!f) return;
    if (Debug > 0) g_Console.Print2(p->szName, " odpala koniec fazy");
    // Two separate draws: left is taken when its value exceeds `v`, right when its value exceeds
    // `u`. For example, `on_free_left_value` 0.3 is taken about 30% of the time, if the left is
    // free.
    const float u = Random01(), v = Random01();
    if (f->on_free_left[0] && f->on_free_left_value > v && p->bFreeLeft) return SetFaza(p, f->on_free_left);
    if (f->on_free_right[0] && f->on_free_right_value > u && p->bFreeRight)
        return SetFaza(p, f->on_free_right);
    // A bot phase ending within 1 s of the bot timer goes back to `kBotStoi`.
    if (f->bot && p->fBotTimer < 1.0f) {
        g_Console.Print2(p->szName, " - przechwycono koniec biegu bota!");
        return SetFaza(p, kBotStoi);
    }
    // Closer means the phase sets a distance above 1 and the player is within it. For example,
    // `do_gracza` 500 with the player 400 away counts; `do_gracza` 1 never does.
    const bool closer = f->do_gracza > 1.0f && f->do_gracza >= p->fDistanceToPlayer;
    // Priority order: closer and seeing, closer, seeing, any end list, then giving up or idling.
    if (f->on_closer_widzi_count && closer && p->bSeesTarget) return SetFaza(p, PickOnCloserWidzi(p));
    if (f->on_closer_count && closer) return SetFaza(p, PickOnCloser(p));
    if (f->on_koniec_widzi_count && p->bSeesTarget) return SetFaza(p, PickOnKoniecWidzi(p));
    if (f->on_koniec_count) return SetFaza(p, PickOnKoniec(p));
    GiveUpOrIdle(p);
}

bool PostacMgr::GiveUpOrIdle(strpostac* p) {
    // Too many failed estimates suspend the character, except while a scripted camera has the
    // view.
    if (!ScriptedCamera() && p->dwFailedEstimates > m_dwFailureLimit) {
        Suspend(p);
        return true;
    }
    // Returns true when the character was suspended or sent to `kBotStoi`, and false when it was
    // sent to its default phase.
    if (FindFaza(p->pDsc, kBotStoi)) {
        SetFaza(p, kBotStoi);
        return true;
    }
    SetFaza(p, p->pDsc ? p->pDsc->default_faza : "");
    return false;
}

void PostacMgr::Suspend(strpostac* p) {
    if (!p || p->bDead || p->bRemoved || p->bSuspended || ScriptedCamera()) return;
    // Set before the animation is chosen, so `PlayPhaseAnimation` picks a look-around animation.
    p->bSuspended = 1;
    PlayPhaseAnimation(p, false);
    if (Debug > 0) g_Console.Print2(p->szName, " przechodzi do bSuspended");
    CopyCut(p->szSuspendedPhase, sizeof p->szSuspendedPhase, p->pFaza ? p->pFaza->name : "");
    p->fSuspendTimer = 0;
}

// ---- Placement, path, sound, the player ---------------------------------------------------

void PostacMgr::SetPosition(strpostac* p, const math::Vec3& position, const orientation& o) {
    ObjectRecord* model = p->hObjects[0];
    if (!model) return;
    // A move under 0.05 units does not re-place the model, and the last placed position stays.
    const bool moved = math::Vec3Length(position - p->vLastSetPosition) >= 0.05f;
    math::Vec3 facing{o.forward.x, 0.0f, o.forward.z};
    const float length = math::Vec3Length(facing);
    // The facing is flattened onto the ground. A straight up or down direction, which has length
    // 0, falls back to +z.
    facing = length > 0 ? facing / length : math::Vec3{0.0f, 0.0f, 1.0f};
    // Two equal consecutive path points ahead mark a corner. They force the orientation to be
    // applied together with the position.
    const bool pathCorner = p->bWalkingPath && !p->bDead && p->dwNumPathPoints > 2 &&
                            p->dwNextPathPoint + 1 < p->dwNumPathPoints &&
                            p->vPathPoints[p->dwNextPathPoint] == p->vPathPoints[p->dwNextPathPoint + 1];
    const bool turned =
        math::Vec3Length(facing - p->vLastFacing) >= 0.03f || p->fExtraYaw != 0.0f || pathCorner;
    orientation body;
    body.InitDirection(facing);
    if (p->fExtraYaw != 0.0f) body.Rotate(math::Vec3{0.0f, 1.0f, 0.0f}, p->fExtraYaw);
    // Position and turn go in one call. Otherwise the position is set only if it moved, and the
    // orientation is applied every time.
    if (moved && turned) {
        SetObjectPositionAndOrientation(model, position, body);
        p->vLastSetPosition = position;
    } else {
        if (moved) {
            SetObjectPosition(model, position);
            p->vLastSetPosition = position;
        }
        SetObjectOrientation(model, body);
    }
    p->vLastFacing = facing;
    p->oBody = body;
}

void PostacMgr::ResetPath(strpostac* p) {
    p->bWalkingPath = 0;
    p->dwNumPathPlaces = 0;
    p->dwNumPathPoints = 0;
    p->dwNextPathPoint = 0;
    p->pGoalPlace = nullptr;
    g_PathMgr.FindNearestPlace(p); // the walk starts where the character stands
}

void PostacMgr::StartLoopSound(strpostac* p, const char* file, float range) {
    StopLoopSound(p);
    // The previous loop is always stopped first, so an empty name simply leaves the character
    // silent.
    if (!file || !*file) return;
    // The sound sits 64 units above the feet and is heard out to `range`.
    const math::Vec3 at = p->vPosition + math::Vec3{0.0f, kLoopSoundHeight, 0.0f};
    p->pLoopSound = g_SoundMgr.StartSound3D(file, at.data(), range, true, true);
    p->fLoopSoundRange = range;
}

void PostacMgr::StopLoopSound(strpostac* p) {
    if (!p->pLoopSound) return;
    g_SoundMgr.StopSound(p->pLoopSound);
    // Stopped, then deleted; the handle is cleared so a second stop does nothing.
    g_SoundMgr.DeleteSound(p->pLoopSound);
    p->pLoopSound = nullptr;
}

void PostacMgr::StrikePlayer(strpostac* p) {
    g_Player.TakeDamage(kStrikeDamage, p->vPosition);
}
