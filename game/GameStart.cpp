/*
 * Builds the callback tables each engine layer calls to reach the game: the game frame, the sound
 * world, world events, script actions, actors and physics. Each table is a struct of lambdas that
 * hold no state and read or write the game's globals (main game, menu, player, panel, save
 * manager, script variables and others) at call time. StartGameLayers installs the actor, frame,
 * sound, world and action tables, then starts the engine layers, registers the console rows,
 * points the texture filter at the menu's option and installs the physics table last.
 */
#include "game/GameStart.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "actors/ActorConsoleRows.h"
#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/ConsoleRows.h"
#include "app/FileHelpers.h"
#include "app/GameFrame.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/InputFileRecord.h"
#include "game/story/DialogueMgr.h"
#include "game/story/HeliFinale.h"
#include "game/story/Intro.h"
#include "game/story/LoadScreen.h"
#include "game/ui/HudScale.h"
#include "game/ui/Menu.h"
#include "game/ui/MenuOverlay.h"

#include "game/ScreenOverlay.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/story/Chatter.h"
#include "game/story/CutScene.h"
#include "game/story/Objective.h"
#include "game/ui/Panel.h"
#include "physics/PhysicsWorld.h"
#include "render/RenderStateCache.h"
#include "sound/SoundWorld.h"
#include "world/ActionHooks.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineLayers.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace {

// The frame table sends rendering and keys to the menu while it is open, and to the main game
// otherwise.
gameframe::Hooks MakeGameFrame() {
    gameframe::Hooks f;
    f.StartUp = [] { g_MainGame.StartUp(); };
    f.Update = [] {
        g_MainGame.Update();
        // The overlay's per-frame state is reset after the game's update, so whatever the update
        // added this frame is cleared once it has run.
        g_ScreenOverlay.ResetFrame();
    };
    f.PreRender = [] { g_MainGame.PreRender(); };
    // The menu hides the game only when it is both open and reports that it covers the screen.
    f.MenuCoversScreen = [] { return g_Menu.IsOpen() && g_Menu.CoversScreen(); };
    f.Render = [] {
        if (g_Menu.IsOpen())
            g_Menu.Render();
        else
            g_MainGame.Render();
    };
    // With the menu closed, key-down and key-up both go to the same OnKey; the menu gets separate
    // calls for each.
    f.KeyDown = [](uint32_t key) {
        if (g_Menu.IsOpen())
            g_Menu.OnKeyDown(key);
        else
            g_MainGame.OnKey(key);
    };
    f.KeyUp = [](uint32_t key) {
        if (g_Menu.IsOpen())
            g_Menu.OnKeyUp(key);
        else
            g_MainGame.OnKey(key);
    };
    f.Shutdown = [] { g_MainGame.Shutdown(); };
    f.MenuOpen = [] { return g_Menu.IsOpen(); };
    f.MenuDeviceReset = [] { g_Menu.OnDeviceReset(); };
    // The menu's cursor steers only once the menu takes the mouse.
    f.MenuCursor = [](float* x, float* y) {
        // Returns false and leaves x and y untouched while the menu is closed or its overlay is
        // still moving. Otherwise the menu's cursor is divided by the HUD scale on each axis.
        if (!g_Menu.IsOpen() || !g_MenuOverlay.IsStill()) return false;
        *x = g_Menu.CursorX() / hudscale::Sx();
        *y = g_Menu.CursorY() / hudscale::Sy();
        return true;
    };
    f.LoadingActive = [] { return g_LoadScreen.IsActive(); };
    f.RenderLoading = [] { g_LoadScreen.Render(); };
    f.LevelFrame = [] { return g_MainGame.m_iLevelFrame; };
    f.CutSceneRunning = [] { return g_CutScene.IsRunning(); };
    f.LevelTitle = [] { return g_MainGame.GetLevelTitle(); };
    f.LevelLoadingPicture = [] { return g_MainGame.GetLevelLoadingPicture(); };
    // The loading screen is updated only while it is active, so the frame may call this every
    // frame.
    f.UpdateLoading = [] {
        if (g_LoadScreen.IsActive()) g_LoadScreen.Update();
    };
    f.DrawBriefing = [] { g_LoadScreen.DrawBriefing(); };
    // Fills one snapshot of the menu, loading, level-frame, zoom, letterbox and camera-hold state
    // for the mouse code.
    f.FillMouseFrame = [](MouseFrame& m) {
        m.bMenuOpen = g_Menu.IsOpen();
        m.bLoadingActive = g_LoadScreen.IsActive();
        m.iLevelFrame = g_MainGame.m_iLevelFrame;
        m.iFramesSinceCinematic = g_MainGame.m_iFramesSinceCinematic;
        m.fZoom = g_WeaponMgr.Zoom();
        m.bZoomDoubled = g_WeaponMgr.ZoomDoubled();
        m.bWeaponView = g_WeaponMgr.ViewFlag();
        m.fWideScreenFade = g_Panel.m_fWideScreenFade;
        m.bCameraHold = g_Camera.m_bHold != 0;
    };
    return f;
}

// The sound world's table: timing, cinematic and intro state, script variables, characters and
// object data.
soundworld::Hooks MakeSoundWorld() {
    soundworld::Hooks h;
    h.NotFastForwarding = [] { return !g_Engine.m_bFastForward; };
    h.Cinematic = [] { return WideScreen || g_Panel.m_bSoftLetterbox; };
    h.IntroRunning = [] { return IntroWorldRunning; };
    // A negative level frame becomes 0 before the unsigned conversion, so -1 reads as 0 rather
    // than wrapping to 4294967295.
    h.LevelFrame = [] { return g_MainGame.m_iLevelFrame > 0 ? uint32_t(g_MainGame.m_iLevelFrame) : 0u; };
    h.WorldTime = [] { return double(g_Engine.m_fWorldTime); };
    h.FrameTime = [] { return g_Engine.m_fFrameTime; };
    h.CurrentWorld = []() -> const char* { return g_Engine.m_szCurrentWorld; };
    // Queried without a setter, so only the flag is read.
    h.ScriptVariable = [](const char* name) { return g_GameAI.IsSet(name, nullptr); };
    h.UnsetScriptVariable = [](const char* name) { g_GameAI.UnsetVariable(name, nullptr); };
    // Every slot of m_Postacie is visited, unused ones included; those arrive with bActive false.
    h.VisitCharacters = [](soundworld::CharacterVisitor visit, void* context) {
        for (const strpostac& p : g_PostacMgr.m_Postacie) {
            soundworld::Character c;
            // A character counts as active only when its slot is used and it is not dead, removed,
            // suspended or waiting for deletion.
            c.bActive = p.bUsed && !p.bDead && !p.bRemoved && !p.bSuspended && !p.bDeleteRequested;
            c.fDistanceToPlayer = p.fDistanceToPlayer;
            c.bAlerted = p.bAlerted;
            c.bAlarm = p.bAlarm;
            // True only when a linked object exists and is itself a marker.
            c.bOnMarker = p.hLinkedObject && p.hLinkedObject->bMarker;
            c.szName = p.szName;
            visit(c, context);
        }
    };
    h.ObjectPosition = [](ObjectRecord* object, math::Vec3* out) { GetObjectPosition(object, out); };
    h.ObjectName = [](ObjectRecord* object) -> const char* { return object->szName; };
    h.ObjectRadio = [](ObjectRecord* object) -> const char* {
        // Null for an object with no action.
        return object->pAction ? object->pAction->szRadioRadio : nullptr;
    };
    return h;
}

// The world's table: music, loading screen, overlays, lasers, dialogues, save state, player access
// and script variables.
worldhooks::Hooks MakeWorldHooks() {
    worldhooks::Hooks h;
    h.PlayMusic = [](const char* name, bool loop) { g_MainGame.PlayMusic(name, loop); };
    h.SelectScriptWorld = [] { g_MainGame.SelectScriptWorld(); };
    h.NoWaterSpecular = [] { return g_GameAI.BlockFlag(&strai::bNoWaterSpecular); };
    h.HighAutoMap = [] { return g_GameAI.BlockFlag(&strai::bHighAutoMap); };
    h.LoadScreenBegin = [](const char* world) { g_LoadScreen.Begin(world); };
    h.LoadScreenTextures = [] { g_LoadScreen.LoadTextures(); };
    h.LoadScreenFailed = [] { g_LoadScreen.WorldClosed(); };
    h.GameWorldOpened = [] { g_MainGame.Init(); };
    h.GameWorldClosed = [] {
        // The game is destroyed before the loading screen hears the world closed.
        g_MainGame.Destroy();
        g_LoadScreen.WorldClosed();
    };
    h.ScreenOverlayInit = [] { g_ScreenOverlay.Init(); };
    h.ScreenOverlayClear = [] { g_ScreenOverlay.Clear(); };
    h.LasersInit = [] { g_LaserMgr.Init(); };
    h.LasersRelease = [] { g_LaserMgr.Release(); };
    h.MenuOverlayInit = [] { g_Menu.InitOverlay(); };
    h.MenuOverlayRelease = [] { g_Menu.ReleaseOverlay(); };
    h.EarlyPlayerUpdate = [] { g_MainGame.EarlyPlayerUpdate(); };
    h.LasersUpdate = [] { g_LaserMgr.Update(); };
    h.LasersRender = [] { g_LaserMgr.Render(); };
    h.RemoveLaserBeam = [](uint32_t beam) {
        // A beam index at or past MAX_BEAMS is ignored rather than passed on.
        if (beam < LaserMgr::MAX_BEAMS) g_LaserMgr.RemoveBeam(beam);
    };
    h.UpdateDialogueSounds = [] { g_DialogueMgr.UpdateAllDialogueSoundsAndListeners(); };
    h.CutSceneTime = [] { return g_CutScene.m_fSceneTime; };
    h.GameFramesSinceWorldOpen = [] { return g_MainGame.m_dwGameFrames; };
    h.SkinMeshesHeld = [] { return g_MainGame.m_bHoldSkinMeshes != 0; };
    h.IntroRunning = [] { return IntroWorldRunning; };
    h.IntroHoldsFov = [] { return g_Intro.m_bActive; };
    h.DrawPathsDebug = [] { g_PathMgr.DrawDebug(); };
    h.DrawCharactersDebug = [] { g_PostacMgr.DrawDebug(); };
    h.RenderLaserSight = [] { g_WeaponMgr.RenderLaserSight(); };
    h.PostProcessGame = [] {
        PostProcessGameState s;
        s.fSecondsSinceExplosion = g_Player.m_fTimeSinceExplosion;
        s.fSecondsSinceBulletHit = g_Player.m_fTimeSinceHit;
        s.bPlayerDead = PlayerDead != 0;
        s.bMissionFailed = MissionFailed != 0;
        // Reloading needs a current weapon as well as the weapon state 1, so a stale state with no
        // weapon reads as not reloading.
        s.bReloading = g_WeaponMgr.m_pCurrentWeapon && g_WeaponMgr.m_dwWeaponState == 1;
        s.fAimProgress = g_WeaponMgr.m_fAimProgress;
        s.bIntroRunning = IntroWorldRunning;
        s.iIntroScene = g_Intro.m_iScene;
        s.fPlayerHealth = PlayerHealth;
        s.fPlayerMaxHealth = PlayerMaxHealth;
        // The black-and-white look applies only while a scene runs and its phase has the flag.
        s.bCutSceneBlackWhite = g_CutScene.IsRunning() && g_CutScene.m_bPhaseBlackWhite;
        return s;
    };
    h.IsVariableSet = [](const char* name) { return g_GameAI.IsSet(name); };
    h.SetVariable = [](const char* name, ObjectRecord* setter) { g_GameAI.SetVariable(name, setter); };
    h.UnsetVariable = [](const char* name, ObjectRecord* setter) { g_GameAI.UnsetVariable(name, setter); };
    h.RegisterHit = [](const char* objectName) { g_GameAI.RegisterHit(objectName); };
    // Busy while the save manager settles; SaveStep exposes its frame counter for the same
    // process.
    h.SaveBusy = [] { return g_SaveMgr.Settling(); };
    h.SaveStep = [] { return g_SaveMgr.m_dwFrameCounter; };
    h.WorldHeld = [] { return g_SaveMgr.m_bWaitForContinue; };
    h.ClearUsableObject = [] { g_Panel.m_bUsableObject = false; };
    h.ShowUsableObject = [](const math::Vec3& position) {
        g_Panel.m_bUsableObject = true;
        g_Panel.m_vUsableObjectPosition = position;
    };
    h.PreloadDialogueSounds = [](const char* dialogue) { g_DialogueMgr.PreloadDialogueSounds(dialogue); };
    h.PreloadHeroDialogueSounds = [](const char* dialogue) {
        g_DialogueMgr.PreloadHeroDialogueSounds(dialogue);
    };
    h.PlayerPosition = [] { return g_Player.m_vPosition; };
    h.PlayerMovedByWorld = [] { g_Player.m_bMovedByWorld = true; };
    h.ChangePlayerHealth = [](float delta) { g_Player.ChangeHealth(delta); };
    h.PlayerFeetHeight = [](float* feet) {
        *feet = g_Player.m_fFeetHeight;
        // Always succeeds, with the player's stored feet height.
        return true;
    };
    h.PlayerCrouching = [] { return g_Player.m_bCrouched; };
    h.StartCutFade = [] { g_Panel.StartCutFade(); };
    h.ShowNoDamageHint = [] { g_Panel.ShowNoDamageHint(); };
    h.OnExplosion = [](const math::Vec3& position, float power) { g_MainGame.OnExplosion(position, power); };
    h.StopObjectDialogue = [](ObjectRecord* object, bool ended) {
        g_DialogueMgr.StopObjectDialogue(object, ended);
    };
    h.PlayerObject = [] { return g_Player.m_hObject; };
    h.HeldWeaponModel = [] { return g_WeaponMgr.HeldWeaponModel(); };
    h.CharacterBody = [](const char* name, ObjectRecord** body) {
        // Only a live character is looked up. Its body is the first of its objects, and an unknown
        // name returns false with `*body` untouched.
        strpostac* p = g_PostacMgr.FindByName(name, true);
        if (!p) return false;
        *body = p->hObjects[0];
        return true;
    };
    return h;
}

// The action table is filled group by group: player, characters, items, HUD, script and progress.
actionhooks::Hooks MakeActionHooks() {
    actionhooks::Hooks h;
    actionhooks::Player& player = h.player;
    player.Dead = [] { return PlayerDead != 0; };
    player.StartCountdown = [](ObjectRecord* caller) { g_Player.StartCountdown(caller); };
    player.StopCountdown = [] { g_Player.StopCountdown(); };
    player.SetViewSmoothing = [](float factor) { g_Player.SetViewSmoothing(factor); };
    player.RestrictToRadius = [](float radius) { g_Player.RestrictToRadius(radius); };
    player.EndRestriction = [] { g_Player.EndRestriction(); };
    player.StartBezier = [](const char* startNode, bool running) {
        g_Player.StartBezier(startNode, running);
    };
    player.StopBezier = [] { g_Player.StopBezier(); };
    player.SetSprintAllowed = [](bool on) { g_Player.m_bSprintAllowed = on; };
    player.SetJumpAllowed = [](bool on) { g_Player.m_bJumpAllowed = on; };
    player.SetHighJump = [](bool on) { g_Player.m_bHighJump = on; };
    player.EnableWeapons = [](bool on) { g_Player.EnableWeapons(on); };
    player.AttachToLadder = [](ObjectRecord* ladder) { g_Player.AttachToLadder(ladder); };
    player.SetHealth = [](float value, bool force) { g_Player.SetHealth(value, force); };
    player.HandleDeath = [] { g_Player.HandleDeath(); };
    player.SetPosition = [](const math::Vec3& position) {
        // The position and its copy are set together so both read the new place.
        g_Player.m_vPosition = position;
        g_Player.m_vPositionCopy = position;
    };
    player.SetCrouched = [] {
        // Crouch is set before the mode is changed.
        g_Player.SetCrouch(true);
        g_Player.m_iMode = 3;
    };
    // The highest point tracked for a fall is reset to CPlayer::NO_FALL.
    player.ResetFall = [] { g_Player.m_fHighestPoint = CPlayer::NO_FALL; };
    // Pushes add up, so several in one frame combine.
    player.Push = [](const math::Vec3& push) { g_Player.m_vPush += push; };

    actionhooks::Characters& characters = h.characters;
    characters.Find = [](const char* name, bool liveOnly) { return g_PostacMgr.FindByName(name, liveOnly); };
    characters.FindLivingById = [](uint32_t id) -> strpostac* {
        for (strpostac& p : g_PostacMgr.m_Postacie)
            if (p.bUsed && !p.bDead && p.dwId == id) return &p;
        return nullptr;
    };
    characters.LivesNamed = [](const char* name) {
        for (const strpostac& p : g_PostacMgr.m_Postacie)
            if (p.bUsed && !p.bDead && StrCmpNoCase(p.szName, name) == 0) return true;
        return false;
    };
    // The copy below writes every body into hBodies, so the two arrays must have the same length;
    // this stops the build if they differ.
    static_assert(std::extent_v<decltype(strpostac::hObjects)> == actionhooks::CharacterObjects::BODIES);
    characters.Objects = [](const strpostac* p) {
        actionhooks::CharacterObjects objects;
        // Copies all bodies, whatever their values, plus the weapon object.
        std::copy(std::begin(p->hObjects), std::end(p->hObjects), objects.hBodies);
        objects.hWeapon = p->hWeapon;
        return objects;
    };
    characters.FacePoint = [](strpostac* p, const math::Vec3& point) { g_PostacMgr.FacePoint(p, point); };
    characters.Teleport = [](const char* name, const math::Vec3& position) {
        g_PostacMgr.TeleportCharacter(name, position);
    };
    characters.RunTo = [](const char* name, const char* target, const char* path, const char* phaseOnTarget,
                          const char* animation) {
        g_PostacMgr.RunToByName(name, target, path, phaseOnTarget, animation);
    };
    characters.Kill = [](strpostac* p, const math::Vec3& blowPosition) {
        g_PostacMgr.Zabij(p, blowPosition);
    };
    characters.SetPhase = [](const char* name, const char* phase) { g_PostacMgr.SetFazaByName(name, phase); };
    characters.PlayVoiceWithSubtitle = [](strSound* voice, const char* key) {
        g_PostacMgr.PlayVoiceWithSubtitle(voice, key);
    };
    characters.Respawn = [](const char* description, const math::Vec3& position, const orientation& o,
                            const char* phase, ObjectRecord* respawner) {
        g_PostacMgr.RespawnCharacter(description, position, o, phase, respawner);
    };
    characters.PreloadSounds = [](const char* description) {
        g_PostacMgr.PreloadCharacterSounds(description);
    };
    characters.FindNearestPlace = [](const math::Vec3& position, strPath** path, strPlace** place) {
        g_PathMgr.FindNearestPlaceInAllPaths(position, path, place, 1);
    };
    characters.FindPath = [](int32_t a, int32_t b, int32_t c) { return g_PathMgr.FindPath(a, b, c); };
    characters.FindPlace = [](strPath* path, int32_t index) { return g_PathMgr.FindPlace(path, index); };
    // The same length check guards the copy of a path's ids into the caller's array.
    static_assert(std::extent_v<decltype(strPath::iId)> == actionhooks::Characters::PATH_IDS);
    characters.PathIds = [](const strPath* path, int32_t ids[actionhooks::Characters::PATH_IDS]) {
        std::copy(std::begin(path->iId), std::end(path->iId), ids);
    };
    characters.PlaceIndex = [](const strPlace* place) { return place->dwIndex; };

    actionhooks::Items& items = h.items;
    items.FindDescription = [](const char* name) -> const ItemDescription* {
        return g_ItemMgr.FindDescription(name);
    };
    items.EnemyShotOf = [](const ItemDescription* weapon) {
        // Only the counts of enemy shot sounds and effects and the shot delay are passed on; names
        // and effects are fetched by index below.
        actionhooks::EnemyShot shot;
        shot.dwSounds = weapon->ShootSoundEnemy.dwCount;
        shot.dwFx = weapon->EnemyShootFx.dwCount;
        shot.fDelay = weapon->fShootDelay;
        return shot;
    };
    items.EnemyShotSound = [](const ItemDescription* weapon, uint32_t index) -> const char* {
        // `index` must be below dwSounds from EnemyShotOf; the same holds for EnemyShotFx with
        // dwFx.
        return weapon->ShootSoundEnemy.szNames[index];
    };
    items.EnemyShotFx = [](const ItemDescription* weapon, uint32_t index) -> const FxDescription* {
        return weapon->EnemyShootFx.pFx[index];
    };
    items.FireBullet = [](const ItemDescription* weapon, const math::Vec3& muzzle,
                          const orientation& direction, ObjectRecord* shooter, int32_t target, float factor) {
        g_WeaponMgr.FireBullet(weapon, muzzle, direction, shooter, target, factor);
    };
    items.FullAmmo = [] { g_WeaponMgr.FullAmmo(); };

    actionhooks::Hud& hud = h.hud;
    hud.FadeIn = [](float seconds) { g_Panel.FadeIn(seconds); };
    hud.FadeOut = [](float seconds) { g_Panel.FadeOut(seconds); };
    hud.Letterbox = [] { return g_Panel.m_bSoftLetterbox; };
    hud.SecondLetterbox = [] { return WideScreen; };
    hud.SetLetterbox = [](bool on) { g_Panel.m_bSoftLetterbox = on; };
    hud.SetBlackout = [](bool on) { g_Panel.m_bBlackout = on; };
    hud.SetBlur = [](float blur) { g_Panel.m_fBlur = blur; };
    hud.StartCutFade = [] { g_Panel.StartCutFade(); };
    hud.AddMessage = [](const char* text) { g_Panel.AddMessage(text); };
    hud.HighlightWaypoint = [] { g_Panel.HighlightWaypoint(); };
    h.script.RunAction = [](const char* name) { g_GameAI.RunActionByName(name); };
    actionhooks::Progress& progress = h.progress;
    // Only the request flag is raised; the save manager acts on it.
    progress.RequestCheckpoint = [] { g_SaveMgr.m_bCheckpointRequest = 1; };
    progress.AddHint = [](const char* key) { g_Objective.AddText(key); };
    progress.SetNewTask = [](const char* key) { g_Objective.SetNewTask(key); };
    progress.StartDialogue = [](const char* name, strpostac* a0, strpostac* a1, strpostac* a2) {
        StartDialogue(name, a0, a1, a2);
    };
    progress.StartObjectDialogue = [](const char* name, ObjectRecord* speaker) {
        g_DialogueMgr.StartObjectDialogue(name, speaker);
    };
    progress.StartHeroDialogue = [](const char* name) { StartHeroDialogue(name); };
    progress.EndLevelInto = [](const char* world) { g_MainGame.SetEndSequence(world); };
    return h;
}

bool Intro(EConsole&, const char*, const char* value, bool) {
    // The value is parsed as an integer scene number.
    g_Intro.StartScene(ConsoleInt(value));
    return false;
}

bool CutScene(EConsole&, const char*, const char* value, bool) {
    // The scene name is passed as typed. This row returns true where the Intro row returns false.
    g_CutScene.StartScene(value);
    return true;
}

void RegisterGameConsoleRows() {
    // Both game rows are registered before the save rows.
    RegisterConsoleRow("Intro", &Intro);
    RegisterConsoleRow("CutScene", &CutScene);
    RegisterSaveConsoleRows();
}

// The physics table: the player's bodies, the objects excluded from its tests, and health changes.
physicsworld::Hooks MakePhysicsWorld() {
    physicsworld::Hooks h;
    // 0 gives the standing body and any other value gives the crouching one.
    h.PlayerBody = [](int which) { return which == 0 ? g_Player.m_hObjectStand : g_Player.m_hObjectCrouch; };
    h.PlayerExcludedObject = [](int which) {
        ObjectRecord* const objects[3] = {g_Player.m_hObjectStand, g_Player.m_hObjectCrouch,
                                          g_Player.m_hObject};
        // 0, 1 and 2 give the standing body, the crouching body and the player object; any other
        // index gives null.
        return which >= 0 && which < 3 ? objects[which] : nullptr;
    };
    h.ChangePlayerHealth = [](float change, int32_t a, uint32_t b) { g_Player.ChangeHealth(change, a, b); };
    return h;
}

// The actor table: level, menu, cut-scene and HUD state, saves, objectives, dialogues, variables
// and messages.
actorhooks::Hooks MakeActorHooks() {
    actorhooks::Hooks h;
    h.LevelFrame = [] { return g_MainGame.m_iLevelFrame; };
    h.ClearWeaponsLevel = [] { return g_GameAI.BlockFlag(&strai::bClearWeapons); };
    h.NoClipLevel = [] { return g_GameAI.BlockFlag(&strai::bNoClip); };
    h.MenuOpen = [] { return g_Menu.IsOpen(); };
    // The menu opens on its main page.
    h.OpenMenu = [] { g_Menu.Open(false, CMenu::PAGE_MAIN); };
    h.CutSceneRunning = [] { return g_CutScene.IsRunning(); };
    h.MenuKeyConsumed = [] { return g_CutScene.MenuKeyConsumed(); };
    h.IntroRunning = [] { return g_Intro.m_bActive; };
    h.HudFade = [] { return g_Panel.m_fCutFadeAlpha; };
    h.Letterbox = [] { return g_Panel.m_bSoftLetterbox; };
    h.SecondLetterbox = [] { return WideScreen; };
    h.ShowHitDirection = [](const math::Vec3& source) { g_Panel.ShowHitDirection(source); };
    h.ClearHints = [] {
        g_Panel.m_iUseHint = 0;
        // Both friend slots are cleared though ShowAimTarget sets only the first.
        g_Panel.m_bAimFriend[0] = g_Panel.m_bAimFriend[1] = g_Panel.m_bAimEnemy = false;
    };
    h.ShowAimTarget = [](bool friendly) {
        if (friendly)
            g_Panel.m_bAimFriend[0] = true;
        else
            g_Panel.m_bAimEnemy = true;
    };
    h.ShowUseHint = [](int32_t canRun) { g_Panel.m_iUseHint = canRun; };
    h.LoadingBeforeStep = [](uint32_t step) {
        // True while the save manager settles and its counter has not reached `step`; e.g. step 5
        // with the counter at 3 gives true, and at 5 gives false.
        return g_SaveMgr.Settling() && g_SaveMgr.m_dwFrameCounter < step;
    };
    h.LoadLastCheckpoint = [] { g_SaveMgr.AskLoadLastCheckpoint(); };
    h.QuickSave = [] { g_SaveMgr.QuickSave(); };
    h.JustLoaded = [] { return g_SaveMgr.m_bJustLoaded; };
    h.SecondsSinceLoad = [] { return g_SaveMgr.m_fSecondsSinceLoad; };
    h.ShowObjectiveList = [] { g_Objective.OnShowListKey(); };
    h.ShowTask = [] { g_Objective.OnShowTaskKey(); };
    h.SetNewTask = [](const char* key) { g_Objective.SetNewTask(key); };
    h.RemoveFromChatter = [](const strpostac* character) { Chatter.OnCharacterRemoved(character); };
    h.BeginFinalCut = [] { g_HeliFinale.BeginFinalCut(); };
    h.LadderGrip = [](math::Vec3* out) {
        // Returns false with `*out` untouched unless the finale is active.
        if (!g_HeliFinale.m_bActive) return false;
        *out = g_HeliFinale.m_vGrabPos;
        return true;
    };
    // The key is turned into text through the text manager before it reaches the panel.
    h.ShowSubtitle = [](const char* key) { g_Panel.SetSubtitle(g_TextMgr.GetText(key), nullptr, nullptr); };
    h.ShowPickup = [](const ItemSlot* item) { g_Panel.ShowPickup(item); };
    h.OnBulletHit = [](const ItemDescription* weapon, const SegmentHit* hit, ObjectRecord* shooter, int32_t a,
                       int32_t b,
                       float damage) { g_MainGame.OnBulletHit(weapon, hit, shooter, a, b, damage); };
    h.SniperView = [] { return g_Panel.m_bSniperView; };
    h.BinocularView = [] { return g_Panel.m_bBinocularView; };
    h.ShowWeaponBar = [] { g_Panel.ShowWeaponBar(); };
    h.SetScopeFlags = [](bool sniper, bool mp, bool launcher) {
        // Scope slots 0, 1 and 2 hold the sniper, MP and launcher flags in that order.
        g_Panel.m_bScope[0] = sniper;
        g_Panel.m_bScope[1] = mp;
        g_Panel.m_bScope[2] = launcher;
    };
    h.PreloadDialogue = [](const char* name) { g_DialogueMgr.PreloadDialogueSounds(name); };
    h.PreloadHeroDialogue = [](const char* name) { g_DialogueMgr.PreloadHeroDialogueSounds(name); };
    h.SetVariable = [](const char* name, ObjectRecord* setter) { g_GameAI.SetVariable(name, setter); };
    h.UnsetVariable = [](const char* name, ObjectRecord* setter) { g_GameAI.UnsetVariable(name, setter); };
    h.StartDialogue = [](const char* name, strpostac* a0, strpostac* a1, strpostac* a2) {
        StartDialogue(name, a0, a1, a2);
    };
    h.StartHeroDialogue = [](const char* name) { StartHeroDialogue(name); };
    h.StopDialoguesWithActor = [](strpostac* actor, bool ended) {
        g_DialogueMgr.StopDialoguesWithActor(actor, ended);
    };
    // hits and deaths
    h.SetMissionFailed = [](int32_t reason) { g_MainGame.SetMissionFailed(reason); };
    // A kill is counted as a hit in the input file record.
    h.CountKill = [] { g_InputFileRecord.AddHit(); };
    h.VariableSet = [](const char* name) { return g_GameAI.IsSet(name); };
    // engagement and voices
    h.AddMessage = [](const char* text, const strpostac* speaker) { g_Panel.AddMessage(text, speaker); };
    h.ClearSpeaker = [](const strpostac* speaker) { g_Panel.ClearSpeaker(speaker); };
    h.AddShotMarker = [](const math::Vec3& muzzle) { g_Panel.AddShotMarker(muzzle); };
    return h;
}

} // namespace

void StartGameLayers() {
    // The actor, frame, sound, world and action tables go in before StartEngineLayers.
    actorhooks::Install(MakeActorHooks());
    gameframe::Install(MakeGameFrame());
    soundworld::Install(MakeSoundWorld());
    worldhooks::Install(MakeWorldHooks());
    actionhooks::Install(MakeActionHooks());
    StartEngineLayers();
    RegisterActorConsoleRows();
    RegisterGameConsoleRows();
    // The texture filter reads the menu's option (the owner registers).
    SetBestFilteringOption(&g_Menu.m_bBestFiltering);
    // The physics table is installed last, after the engine layers have started.
    physicsworld::Install(MakePhysicsWorld());
}
