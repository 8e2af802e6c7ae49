// The level scripts at run time: world selection, the rules of each frame,
// their conditions and commands, and the object commands they share with
// the rest of the game.
#include <cmath>
#include <cstring>

#include "actors/characters/PostacMgr.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "game/scripts/GameAI.h"
#include "game/story/CutScene.h"
#include "game/story/DialogueMgr.h"
#include "platform/math/Math.h"
#include "render/FxMgr.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

// Spawned by LaunchScriptRocket for every rocket, from the rocket command and from any other
// caller of that function.
constexpr const char* kRocketFx = "rakieta_pocisk";
constexpr const char* kRocketItem = "glauncher";
// Passed as the fourth argument of SetObjectAnimation by the reach's SetAnimation, with 1.0 after
// it.
constexpr double kAnimationBlend = 0.1;
// A character's stored distance to the player this small is not measured
// yet: the nearness tests let the rule on.
constexpr float kUnmeasuredDistance = 1.0f;

// True only for a non-null, non-empty string; it gates rockets, rules run by name and the
// death-watch query.
bool Named(const char* s) {
    return s && s[0];
}

// Both life fields take `seconds`, so the effect lasts as long as GameAI::LaunchRocket's flight
// time (distance / speed). If no effect could be spawned, nothing more happens.
void LaunchFxRocket(const math::Vec3& from, const math::Vec3& direction, float speed, float seconds) {
    orientation o;
    o.SetDirection(direction);
    if (FxInstance* fx = LaunchScriptRocket(from, o, speed)) fx->fLifeTotal = fx->fLifeLeft = seconds;
}

// Filled by position, so each lambda must stay in the order of ScriptReach's fields; a new field
// needs its entry in the same place. PlayMusic passes a null file through with `false`, which is
// how "*" stops the music.
constexpr ScriptReach kGameReach = {
    [](const char* name) { return g_Engine.FindObjectByName(name); },
    [] { return g_Camera.GetPosition(); },
    [] { return g_MainGame.m_iLevelFrame; },
    [] { return g_Engine.m_bCountersPaused != 0; },
    [](const char* file, int kind) { g_Engine.PrecacheResource(file, kind); },
    [](ObjectRecord* h, const char* animation, bool loop) {
        SetObjectAnimation(h, animation, loop, kAnimationBlend, 1.0);
    },
    [](strpostac* p, const char* phase) { g_PostacMgr.SetFaza(p, phase); },
    [](strpostac* p) { g_PostacMgr.Zabij(p, nullptr, nullptr, nullptr, false, false); },
    [](const char* file) { g_MainGame.PlayMusic(file, file != nullptr); },
    [](const char* file) { g_SoundMgr.PlaySoundOnce(file, 1.0f, 0.0f); },
    [](const char* file, float volume) { g_EngineObject.SetAmbientSound(file, volume); },
    [](strpostac* p) { g_DialogueMgr.StopDialoguesWithActor(p, false); },
    [](const char* object) { g_Engine.FireAction(object, 0); },
    [](ObjectRecord* h, const char* target, const char* socket) {
        g_Engine.TieObject(h, true, target, socket);
    },
    [](ObjectRecord* h) { g_EngineObject.HandleDeath(h, nullptr, nullptr); },
    [](const char* scene) { g_CutScene.StartScene(scene); },
    [](const char* world) { g_MainGame.SetEndSequence(world); },
    LaunchFxRocket,
};

// The player's own description: the stand-in character that carries it.
const strPostacDsc* PlayerDescription() {
    return g_PostacMgr.m_pFakeHero ? g_PostacMgr.m_pFakeHero->pDsc : nullptr;
}

bool IsPlayers(const strpostac& p, const strPostacDsc* player) {
    return p.bFakeHero || (player && p.pDsc == player);
}

} // namespace

FxInstance* LaunchScriptRocket(const math::Vec3& from, const orientation& o, float speed) {
    FxInstance* fx = g_FxMgr.SpawnFxByName(kRocketFx, &from, &o);
    // An effect that came back but is not in use counts as a failure, the same as none at all.
    if (!fx || !fx->bInUse) {
        g_Console.Print("rakieta nie dodana!");
        return nullptr;
    }
    // The item description, the start position and the orientation go to the effect's cold part,
    // and the position and velocity to the hot part. The velocity is the forward axis scaled by
    // `speed`.
    fx->bRocket = 1;
    FxInstanceCold& cold = g_FxMgr.Cold(*fx);
    cold.pItemDescription = g_ItemMgr.FindDescription(kRocketItem);
    fx->vPosition = cold.vStartPosition = from;
    fx->vVelocity = o.forward * speed;
    cold.Orientation = o;
    // The effect's engine object, when it has one, is moved to the start as well.
    if (fx->hObject) SetObjectPositionAndOrientation(fx->hObject, from, o);
    return fx;
}

// Copies the whole table; a test may then overwrite m_Reach or some of its entries.
void GameAI::InstallGameReach() {
    m_Reach = kGameReach;
}

// ---- World selection and world open -------------------------------------------------------------

void GameAI::ReportEqualOnceRules(const strai& block) const {
    // Every pair of once-rules whose names are equal without regard to case prints three lines.
    // Three such rules print three pairs: the first with the second, the first with the third, and
    // the second with the third.
    for (const strakcje* a = block.pRules; a; a = a->pNextRule) {
        if (!a->bOnce) continue;
        for (const strakcje* b = a->pNextRule; b; b = b->pNextRule) {
            if (!b->bOnce || StrCmpNoCase(a->szName, b->szName) != 0) continue;
            g_Console.Print2("Swiat: ", block.szName);
            g_Console.Print4("Porownuje ", a->szName, " z ", b->szName);
            g_Console.Print(" *** Identyczne!");
        }
    }
}

void GameAI::SelectWorld() {
    // May leave m_pCurrent null. The name, titles, winter flag and light multiplier are only
    // copied when a block was found; otherwise their previous values stay.
    m_pCurrent = FindBlock(g_Engine.m_szCurrentWorld);
    if (m_pCurrent) {
        CopyCut(WorldFileName, m_pCurrent->szName);
        CopyCut(g_Engine.m_szWorldTitle, m_pCurrent->szLevelD);
        CopyCut(g_Engine.m_szWorldTitle2, m_pCurrent->szLevelD);
        m_bWinter = m_pCurrent->bWinter;
        LightPowerMultiplier = m_pCurrent->fLightPowerMultiplier;
    }
    // Runs over every block read, not just the selected one.
    for (const strai& block : m_Blocks)
        ReportEqualOnceRules(block);
}

void GameAI::Init() {
    // The rules stay off until the level start sets the flag again.
    m_bEnabled = 0;
    if (!m_pCurrent) return;
    // Walks every link of the block, not just the rule heads. Music containing ".wav" is preloaded
    // unless it is the "*" stop marker; a sound is preloaded for any non-empty text.
    for (const strakcje& link : m_pCurrent->links) {
        if (link.item == AiItem::Music && link.szText[0] != '*' && std::strstr(link.szText, ".wav"))
            m_Reach.Precache(link.szText, PRECACHE_SOUND);
        if (link.item == AiItem::Sound && link.szText[0]) m_Reach.Precache(link.szText, PRECACHE_SOUND);
    }
    for (const strakcje* a = m_pCurrent->pRules; a; a = a->pNextRule) {
        if (!a->szName[0]) continue;
        // The inner loop breaks at the first later match, so a name used three times is reported
        // twice: once from its first rule and once from its second.
        for (const strakcje* b = a->pNextRule; b; b = b->pNextRule)
            if (StrCmpNoCase(a->szName, b->szName) == 0) {
                g_Console.Print2("*** Error! Repeated AI action name ", a->szName);
                break;
            }
    }
}

// ---- The frame ----------------------------------------------------------------------------------

void GameAI::Update(float frameTime) {
    // The rules are idle until level frame 150, even when enabled.
    if (!m_bEnabled || !m_pCurrent || m_Reach.LevelFrame() < RULES_FRAME) return;
    m_fFrameTime = frameTime;
    // Every counter-type record advances, set or not. While counters are paused, the rules still
    // run but the counters hold.
    if (!m_Reach.CountersPaused())
        for (strzmienne& v : m_Variables)
            if (v.dwType == strzmienne::COUNTER) v.fCounter += frameTime;
    for (strakcje* rule = m_pCurrent->pRules; rule; rule = rule->pNextRule) {
        // Unnamed rules and editor rules are skipped, and once-rules are skipped after they have
        // run to their end.
        if (!rule->szName[0] || rule->bEditor || (rule->bOnce && rule->bExecuted)) continue;
        // Stored for every rule, but it only stops once-rules. A rule that fails a condition stays
        // unexecuted and is tried again next frame.
        rule->bExecuted = RunAction(rule);
    }
    // Cleared after all the rules, so every rule of this frame sees the same hits.
    ClearHits();
}

void GameAI::RunActionByName(const char* name) {
    // Rules run this way ignore the editor, once and executed marks, and their result is not
    // stored.
    if (!Named(name) || !m_pCurrent || m_Reach.LevelFrame() < ACTIONS_BY_NAME_FRAME) return;
    // A rule's object action may run rules by name again, itself among them.
    if (m_dwByNameDepth >= MAX_BY_NAME_DEPTH) {
        g_Console.Print2("GameAI: too deep a chain of actions run by name, dropped: ", name);
        return;
    }
    // The depth is raised around the loop, so an object action that runs rules by name from inside
    // a rule counts one level deeper each time; the 17th nested level is dropped.
    ++m_dwByNameDepth;
    for (strakcje* rule = m_pCurrent->pRules; rule; rule = rule->pNextRule)
        if (StrCmpNoCase(rule->szName, name) == 0) RunAction(rule);
    --m_dwByNameDepth;
}

// The rule's head is its first link. Commands that come before a failing condition have already
// run. For example, with "If a; Set b; If c; Set d", a set and c clear, b is set, d is not, and
// the result is false.
bool GameAI::RunAction(strakcje* rule) {
    for (const strakcje* link = rule; link; link = link->pNext) {
        switch (TestLink(*link)) {
        case Test::Fail:
            return false;
        case Test::Pass:
            break;
        case Test::Command:
            // A world start ends the rule at once: its later links never run, and it counts as
            // having reached its end.
            if (link->item == AiItem::StartLevel) {
                m_Reach.EndSequence(link->szText);
                return true;
            }
            RunCommand(*link);
            break;
        }
    }
    return true;
}

// A link holds one item. The thresholds are tested as written, zero too.
GameAI::Test GameAI::TestLink(const strakcje& link) {
    const auto pass = [](bool b) { return b ? Test::Pass : Test::Fail; };
    switch (link.item) {
    // A variable that was never made fails both If and IfNot.
    case AiItem::If: {
        const strzmienne* v = FindVariable(link.szText);
        return pass(v && v->bSet);
    }
    case AiItem::IfNot: {
        const strzmienne* v = FindVariable(link.szText);
        return pass(v && !v->bSet);
    }
    // The distance is measured from the camera, not the player, and is compared strictly, so a
    // distance equal to the threshold fails both tests. A missing object fails.
    case AiItem::IfMeshNearer:
    case AiItem::IfMeshFarther: {
        const ObjectRecord* h = m_Reach.FindObject(link.szText);
        if (!h) return Test::Fail;
        const float d = math::Vec3Length(h->vPosition - m_Reach.CameraPosition());
        return pass(link.item == AiItem::IfMeshNearer ? d < link.fValue : d > link.fValue);
    }
    // A missing variable fails both integer tests. The type is not checked, so any record's iValue
    // is compared.
    case AiItem::IfIntGreater:
    case AiItem::IfIntLess: {
        const strzmienne* v = FindVariable(link.szText);
        if (!v) return Test::Fail;
        return pass(link.item == AiItem::IfIntGreater ? v->iValue > link.iValue : v->iValue < link.iValue);
    }
    // A missing counter passes both tests. With a counter at 2.5 s, "greater than 2" passes, and
    // "less than 2" fails and ends the rule.
    case AiItem::IfCounterGreater:
    case AiItem::IfCounterLess: {
        const strzmienne* v = FindVariable(link.szText);
        if (!v) return Test::Pass;
        return pass(link.item == AiItem::IfCounterGreater ? v->fCounter > link.fValue
                                                          : v->fCounter < link.fValue);
    }
    case AiItem::IfPlayerNearer:
    case AiItem::IfPlayerFarther: {
        const strpostac* p = g_PostacMgr.FindByName(link.szText, true);
        if (!p) return Test::Fail;
        const float d = p->fDistanceToPlayer;
        // A stored distance of 1 or less passes both the nearer and the farther test.
        if (d <= kUnmeasuredDistance) return Test::Pass;
        return pass(link.item == AiItem::IfPlayerNearer ? d < link.fValue : d > link.fValue);
    }
    case AiItem::IfDead: {
        const strpostac* p = g_PostacMgr.FindByName(link.szText, false);
        return pass(p && p->bDead);
    }
    // Sees only hits registered since the last Update, because Update empties the list after the
    // rules.
    case AiItem::IfHit: {
        const bool hit = WasHit(link.szText);
        if (hit && Debug >= 3) g_Console.Print3("Sprawdzono postrzal obiektu ", link.szText, " - TRUE!");
        return pass(hit);
    }
    // These always fail, so no link after one of them ever runs in a frame's rule.
    case AiItem::IfSeenByHostile:
    case AiItem::IfActionHostile:
    case AiItem::IfHostileNearer:
    case AiItem::IfPlayerSeenBy:
    case AiItem::IfPlayerHas:
    case AiItem::IfPostrzal:
    case AiItem::IfAction:
        return Test::Fail;
    // These never stop a rule; they behave as if the condition were absent.
    case AiItem::None:
    case AiItem::IfAlive:
    case AiItem::IfWeaponDrawn:
    case AiItem::IfWeaponHidden:
    case AiItem::IfLostPrimaryWeapon:
    case AiItem::IfObjectiveCompleted:
    case AiItem::IfObjectiveNotCompleted:
    case AiItem::IfIsPrimaryObjective:
    case AiItem::IfIsNotPrimaryObjective:
    case AiItem::IfIsSecondaryObjective:
    case AiItem::IfIsNotSecondaryObjective:
        return Test::Pass;
    // Every other item is a command, handed to RunCommand or to the world start.
    default:
        return Test::Command;
    }
}

// The object is named by szWord and the animation by szText. Only skinmesh objects take it, and
// SetAnimLoop asks for looping.
void GameAI::SetAnim(const strakcje& link) {
    ObjectRecord* h = m_Reach.FindObject(link.szWord);
    if (!h) {
        g_Console.Print3("Object to set anim ", link.szWord, " NOT found!");
        return;
    }
    if (h->dwType != OT_SKINMESH) {
        g_Console.Print3("Object to set anim ", link.szWord, " is NOT a skinmesh!");
        return;
    }
    m_Reach.SetAnimation(h, link.szText, link.item == AiItem::SetAnimLoop);
    if (Debug >= 2) g_Console.Print4("Anim ", link.szText, " set to ", link.szWord);
}

// A missing variable is not made by an increment. Any record type takes the change in iValue.
void GameAI::AddToInt(const strakcje& link, int32_t sign) {
    strzmienne* v = FindVariable(link.szText);
    if (!v) return;
    // The sum is done on unsigned values, so it wraps: INT32_MAX plus 1 gives INT32_MIN.
    v->iValue = int32_t(uint32_t(v->iValue) + uint32_t(sign * link.iValue));
    if (Debug >= 2) g_Console.Printf("%s zwiekszam o %d", link.szText, sign * link.iValue);
}

// Variables set or unset here keep a null setter.
void GameAI::RunCommand(const strakcje& link) {
    const char* text = link.szText;
    switch (link.item) {
    case AiItem::Set:
        SetVariable(text, nullptr);
        break;
    case AiItem::Unset:
        UnsetVariable(text, nullptr);
        break;
    case AiItem::Deactivate:
        Deactivate(text);
        break;
    case AiItem::Activate:
        Activate(text);
        break;
    case AiItem::Rocket:
        // Both names must be given and the speed must be above zero; this keeps distance / speed
        // in LaunchRocket finite.
        if (Named(text) && Named(link.szWord) && link.fValue > 0.0f)
            LaunchRocket(text, link.szWord, link.fValue);
        break;
    case AiItem::SetAnim:
    case AiItem::SetAnimLoop:
        SetAnim(link);
        break;
    case AiItem::Inc:
        AddToInt(link, 1);
        break;
    case AiItem::Dec:
        AddToInt(link, -1);
        break;
    case AiItem::SetFaza:
        if (Debug != 0) g_Console.Print4("AI ustawia postaci ", text, " faze ", link.szWord);
        // The character is named by szText and the phase by szWord. A missing character is passed
        // over without a line.
        if (strpostac* p = g_PostacMgr.FindByName(text, true)) m_Reach.SetFaza(p, link.szWord);
        break;
    case AiItem::Music:
        // "*" stops the music; any other text plays that file.
        m_Reach.PlayMusic(std::strcmp(text, "*") == 0 ? nullptr : text);
        break;
    case AiItem::Sound:
        m_Reach.PlaySound(text);
        break;
    case AiItem::AmbientSound:
        // "*" silences the ambient sound with an empty file at volume 0; any other file plays at
        // full volume.
        if (std::strcmp(text, "*") == 0)
            m_Reach.AmbientSound("", 0.0f);
        else
            m_Reach.AmbientSound(text, 1.0f);
        break;
    case AiItem::Print:
        g_Console.Print(text);
        break;
    case AiItem::KillEmAll:
        KillEmAll();
        break;
    case AiItem::DeleteEmAll:
        DeleteEmAll();
        break;
    case AiItem::StopDialogue:
        if (strpostac* p = g_PostacMgr.FindByName(text, true)) {
            g_Console.Print2("Zatrzymuje dialog w ktorym udzial bierze ", text);
            m_Reach.StopDialogues(p);
        } else {
            g_Console.Print2("Nie ma postaci do zatrzymania dialogu: ", text);
        }
        break;
    case AiItem::ObjectAction:
        m_Reach.FireAction(text);
        break;
    case AiItem::AttachObject:
        if (ObjectRecord* h = m_Reach.FindObject(text)) {
            if (Debug != 0)
                g_Console.Printf("Attachuje %s do %s na sokecie %s", text, link.szWord, link.szWord2);
            // The target object is in szWord and the socket in szWord2.
            m_Reach.TieObject(h, link.szWord, link.szWord2);
        } else {
            g_Console.Print("Nie znaleziono obiektu do attachowania!");
        }
        break;
    case AiItem::KillObject:
        // A missing object is passed over without a console line.
        if (ObjectRecord* h = m_Reach.FindObject(text)) m_Reach.KillObject(h);
        break;
    // Both the lookup and its outcome are logged whatever Debug is.
    case AiItem::KillCharacter: {
        g_Console.Print2("Zabijam z AI postac ", text);
        strpostac* p = g_PostacMgr.FindByName(text, true);
        g_Console.Print(p ? "Znaleziona" : "NIE znaleziona");
        if (p) m_Reach.Kill(p);
        break;
    }
    case AiItem::Cutscene:
        m_Reach.StartScene(text);
        break;
    default: // accepted, no effect
        break;
    }
}

// ---- What the rest of the game asks ---------------------------------------------------------------

bool GameAI::IsDeathWatched(const char* character) const {
    // Scans every IfDead link of the current block, editor rules included, with names compared
    // without regard to case.
    if (!Named(character) || !m_pCurrent) return false;
    for (const strakcje& link : m_pCurrent->links)
        if (link.item == AiItem::IfDead && StrCmpNoCase(link.szText, character) == 0) return true;
    return false;
}

void GameAI::Deactivate(const char* object) {
    ObjectRecord* h = m_Reach.FindObject(object);
    if (!h) {
        g_Console.Print2("GameAI.Deactivate can't find object ", object);
        return;
    }
    // Returns here on a second Deactivate, so the saved flags are not overwritten with
    // DEACTIVATED_FLAGS.
    if (h->bDeactivated) return;
    h->dwDeactivatedFlags = h->dwFlags;
    h->dwFlags = DEACTIVATED_FLAGS;
    h->bDeactivated = 1;
}

void GameAI::Activate(const char* object) {
    ObjectRecord* h = m_Reach.FindObject(object);
    if (!h) {
        g_Console.Print2("GameAI.Activate can't find object ", object);
        return;
    }
    // Only a deactivated object is given back its flags; the saved word stays in the record.
    if (!h->bDeactivated) return;
    h->dwFlags = h->dwDeactivatedFlags;
    h->bDeactivated = 0;
}

void GameAI::LaunchRocket(const char* source, const char* target, float speed) {
    const ObjectRecord* from = m_Reach.FindObject(source);
    if (!from) {
        g_Console.Print2("Brak obiektu startowego rakiety: ", source);
        return;
    }
    const ObjectRecord* to = m_Reach.FindObject(target);
    if (!to) {
        g_Console.Print2("Brak obiektu docelowego rakiety: ", target);
        return;
    }
    // From (0,0,0) to (0,300,400) at speed 250, the distance is 500, the direction is (0,0.6,0.8)
    // and the flight lasts 2 seconds. A target on the source gives +z and 0 seconds.
    const math::Vec3 path = to->vPosition - from->vPosition;
    const float distance = math::Vec3Length(path);
    // A target on the source flies nowhere: the rocket goes off where it starts.
    const math::Vec3 direction = distance > 0.0f ? path * (1.0f / distance) : math::Vec3{0.0f, 0.0f, 1.0f};
    m_Reach.LaunchRocket(from->vPosition, direction, speed, distance / speed);
}

// Uses each character's stored distance to the player, compared strictly against the range; dead
// and unused entries are passed over.
void GameAI::KillEmAll() {
    const strPostacDsc* player = PlayerDescription();
    for (strpostac& p : g_PostacMgr.m_Postacie)
        if (p.bUsed && !p.bDead && !IsPlayers(p, player) && p.fDistanceToPlayer < KILL_EM_ALL_RANGE)
            m_Reach.Kill(&p);
}

// No range and no death test apply here: every used, unremoved character that is not the player's
// gets only the request flag.
void GameAI::DeleteEmAll() {
    const strPostacDsc* player = PlayerDescription();
    for (strpostac& p : g_PostacMgr.m_Postacie)
        if (p.bUsed && !p.bRemoved && !IsPlayers(p, player)) p.bDeleteRequested = 1;
}
