/*
 * Runs the game layer's frame as one global object that opens and closes the game modules with
 * each world and drives them on every frame. Four constant tables of named steps hold the fixed
 * orders: world open, world close, the world-active stages and the closing stages. RunSteps walks
 * a table, skipping any step whose condition fails and wrapping profiled steps in their profiler
 * id. Update passes through a chain of gates, each of which may end the frame early, before it
 * reaches the tables. The level frame counter, reset by the open table, is shared with
 * UpdateLevelStart and with the Playing condition.
 */
#include "game/frame/MainGame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/FocusMgr.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/Profiler.h"
#include "app/SaveCheck.h"
#include "app/SaveIo.h"
#include "app/StartTimes.h"
#include "game/InputFileRecord.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/story/Chatter.h"
#include "game/story/Credits.h"
#include "game/story/CutScene.h"
#include "game/story/DialogueMgr.h"
#include "game/story/HeliFinale.h"
#include "game/story/Intro.h"
#include "game/story/LoadScreen.h"
#include "game/story/Objective.h"
#include "game/story/SubmarineLevel.h"
#include "game/ui/Menu.h"
#include "game/ui/Panel.h"
#include "physics/RigidBodySimulation.h"
#include "render/DeeDee.h"
#include "render/DustMgr.h"
#include "render/FxMgr.h"
#include "render/ObjectSlots22.h"
#include "render/Opady.h"
#include "render/PlantMgr.h"
#include "render/PostProcess.h"
#include "sound/MusicDirector.h"
#include "sound/SoundMgr.h"
#include "world/BezierCamera.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObeCamera.h"

// The single game frame that the engine hooks and the step lambdas reach through.
CMainGame g_MainGame;
// Init sets this before the open steps run, because two of those steps use it as their condition;
// Destroy clears it after the close steps.
bool IntroWorldRunning = false;

namespace {
// The end sequence's length: Update compares the elapsed time against it, and EndFadeAlpha divides
// by it.
constexpr float kEndSequenceSeconds = 1.0f;
// The loading bar takes a step on each drawn frame until the plants come.
constexpr int32_t kLoadingFrames = 199;
// The menu command: with "credits" set it opens the menu.
constexpr int32_t kMenuCommand = 11;
// The largest circle of confusion for depth of field, applied on each frame the scripted camera
// does not hold.
constexpr float kDepthOfField = 2.0f;

// The world open, in its fixed order.
constexpr FrameStep kOpenSteps[] = {
    {"EndSequenceOff", 0, [] { g_MainGame.EndSequenceOff(); }, nullptr},
    {"unset sniper_view", 0, [] { g_GameAI.UnsetVariable("sniper_view", nullptr); }, nullptr},
    {"unset lornetka", 0, [] { g_GameAI.UnsetVariable("lornetka", nullptr); }, nullptr},
    {"unset credits", 0, [] { g_GameAI.UnsetVariable("credits", nullptr); }, nullptr},
    {"CurrentFOV = FOV", 0, [] { CurrentFOV = FOV; }, nullptr},
    {"FOV factor = 1", 0, [] { g_Camera.m_fFovFactor = 1.0f; }, nullptr},
    {"DrawWater = true", 0, [] { DrawWater = true; }, nullptr},
    {"long frame-time clamp on", 0, [] { g_bLongFrameTimeClamp = true; }, [] { return IntroWorldRunning; }},
    {"Intro::OnEnterWorld", 0, [] { g_Intro.OnEnterWorld(); }, [] { return IntroWorldRunning; }},
    {"CCredits::Init", 0, [] { g_Credits.Init(); }, nullptr},
    {"CChatter::Init", 0, [] { Chatter.Init(); }, nullptr},
    {"MusicDirector::Init", 0, [] { g_MusicDirector.Init(); }, nullptr},
    {"SubmarineLevel::Init", 0, [] { g_SubmarineLevel.Init(); }, nullptr},
    {"HeliFinale::Init", 0, [] { g_HeliFinale.Init(); }, nullptr},
    {"LoadDialogues", 0, [] { g_DialogueMgr.LoadDialogues(); }, nullptr},
    {"ObeCamera::Init", 0, [] { g_ObeCamera.Init(); }, nullptr},
    {"FxMgr::Init", 0, [] { g_FxMgr.Init(); }, nullptr},
    {"GameAI::Init", 0, [] { g_GameAI.Init(); }, nullptr},
    {"ItemMgr::Init", 0, [] { g_ItemMgr.Init(); }, nullptr},
    {"PostacMgr::Init", 0, [] { g_PostacMgr.Init(); }, nullptr},
    {"CPathMgr::Init", 0, [] { g_PathMgr.Init(); }, nullptr},
    {"CWeaponMgr::Init", 0, [] { g_WeaponMgr.Init(); }, nullptr},
    {"CPlayer::Init", 0, [] { g_Player.Init(); }, nullptr},
    {"m_iLevelFrame = 0", 0,
     [] {
         // Zeroing the level frame starts UpdateLevelStart's sequence over from frame 1 on the
         // next update, so paths, plants and the level_start action follow each world open.
         g_MainGame.m_iLevelFrame = 0;
         g_MainGame.m_dwGameFrames = 0;
         g_MainGame.m_bHoldSkinMeshes = 0;
     },
     nullptr},
    {"save frame counter = 0", 0, [] { g_SaveMgr.m_dwFrameCounter = 0; }, nullptr},
    {"CPanel::Init", 0, [] { g_Panel.Init(); }, nullptr},
    {"CMenu::ResetWorld", 0, [] { g_Menu.ResetWorld(); }, nullptr},
    {"Objective::Init", 0, [] { g_Objective.Init(); }, nullptr},
    {"loading progress +7", 0, [] { g_Console.AddLoadingProgress(7); }, nullptr},
    {"CSaveMgr::ResetWorld", 0, [] { g_SaveMgr.ResetWorld(); }, nullptr},
    {"loading progress +8", 0, [] { g_Console.AddLoadingProgress(8); }, nullptr},
    {"PrecacheWeaponSounds", 0, [] { g_MainGame.PrecacheWeaponSounds(); }, nullptr},
    {"PrecacheFootstepsAndChatter", 0, [] { g_MainGame.PrecacheFootstepsAndChatter(); }, nullptr},
    {"EPlantMgr::PreloadFlyTextures", 0, [] { EPlantMgr::PreloadFlyTextures(); }, nullptr},
    {"InputFileRecord::Reset", 0, [] { g_InputFileRecord.Reset(); }, nullptr},
    {"CCutScene::ResetWorld", 0, [] { g_CutScene.ResetWorld(); }, nullptr},
    {"ObjectSlots22::Init", 0, [] { g_ObjectSlots22.Init(); }, nullptr},
    {"DustMgr::Init", 0, [] { g_DustMgr.Init(); }, nullptr},
};

// The world close, in its fixed order.
constexpr FrameStep kCloseSteps[] = {
    {"long frame-time clamp off", 0, [] { g_bLongFrameTimeClamp = false; }, nullptr},
    {"EndSequenceOff", 0, [] { g_MainGame.EndSequenceOff(); }, nullptr},
    {"CChatter::StopSound", 0, [] { Chatter.StopSound(); }, nullptr},
    {"MusicDirector::Destroy", 0, [] { g_MusicDirector.Destroy(); }, nullptr},
    {"SubmarineLevel::Destroy", 0, [] { g_SubmarineLevel.Destroy(); }, nullptr},
    {"HeliFinale::Destroy", 0, [] { g_HeliFinale.Destroy(); }, nullptr},
    {"DeeDee::Destroy", 0, [] { g_DeeDee.Destroy(); }, nullptr},
    {"DustMgr::Destroy", 0, [] { g_DustMgr.Destroy(); }, nullptr},
    {"CSaveMgr::CloseWorld", 0, [] { g_SaveMgr.CloseWorld(); }, nullptr},
    {"ObjectSlots22::Clear", 0, [] { g_ObjectSlots22.Clear(); }, nullptr},
    {"ObjectSlots22::Destroy", 0, [] { g_ObjectSlots22.Destroy(); }, nullptr},
    {"CBezierCamera::Destroy", 0, [] { g_BezierCamera.Destroy(); },
     [] { return g_BezierCamera.m_bActive != 0; }},
    {"Objective::Destroy", 0, [] { g_Objective.Destroy(); }, nullptr},
    {"CCutScene::Close", 0, [] { g_CutScene.Close(); }, nullptr},
    {"InputFileRecord::Release", 0, [] { g_InputFileRecord.Release(); }, nullptr},
    {"CPathMgr::Destroy", 0, [] { g_PathMgr.Destroy(); }, nullptr},
    {"GameAI::ResetVariables", 0, [] { g_GameAI.ResetVariables(); }, nullptr},
    {"music stop", 0, [] { g_MainGame.PlayMusic(nullptr, false); }, nullptr},
    {"CMenu::ResetWorld", 0, [] { g_Menu.ResetWorld(); }, nullptr},
    {"PostacMgr::Destroy", 0, [] { g_PostacMgr.Destroy(); }, nullptr},
    {"CPathMgr::FreePaths", 0, [] { g_PathMgr.FreePaths(); }, nullptr},
    {"COpady::Release", 0, [] { g_Opady.Release(); }, nullptr},
    {"CPlayer::Destroy", 0, [] { g_Player.Destroy(); }, nullptr},
    // The carried weapons are remembered before their items go.
    {"CWeaponMgr::Destroy", 0, [] { g_WeaponMgr.Destroy(); }, nullptr},
    {"ItemMgr::Destroy", 0, [] { g_ItemMgr.Destroy(); }, nullptr},
    {"CPanel::Destroy", 0, [] { g_Panel.Destroy(); }, nullptr},
    {"FxMgr::Destroy", 0, [] { g_FxMgr.Destroy(); }, nullptr},
    {"ObeCamera::Destroy", 0, [] { g_ObeCamera.Destroy(); }, nullptr},
    {"load pending off", 0, [] { g_SaveMgr.m_bJustLoaded = false; }, nullptr},
    {"m_iLevelFrame = 0", 0, [] { g_MainGame.m_iLevelFrame = 0; }, nullptr},
    {"DialogueMgr::StopAllAndFree", 0, [] { g_DialogueMgr.StopAllAndFree(); }, nullptr},
    {"unset credits", 0, [] { g_GameAI.UnsetVariable("credits", nullptr); }, nullptr},
};

// The condition of the player and GameAI steps: level frame 150 gives false and 151 gives true, so
// both wait until the level start has passed its first 150 frames.
bool Playing() {
    return g_MainGame.m_iLevelFrame > CMainGame::PLAY_FRAME;
}

// The frame's stages while the world is active. Rain moves with the effects.
constexpr FrameStep kWorldActiveSteps[] = {
    {"ECamera::Update", prof::CameraUpdate, [] { g_Camera.Update(float(g_MainGame.m_fFrameTime)); }, nullptr},
    {"CPlayer::Update", prof::PlayerUpdate, [] { g_Player.Update(); }, Playing},
    {"GameAI::Update", prof::GameAIUpdate, [] { g_GameAI.Update(float(g_MainGame.m_fFrameTime)); }, Playing},
    {"PostacMgrUpdate", prof::PostacMgrUpdate, [] { g_PostacMgr.PostacMgrUpdate(); }, nullptr},
    {"ItemMgr::Update", prof::ItemMgrUpdate, [] { g_ItemMgr.Update(); }, nullptr},
    {"CWeaponMgr::Update", prof::WeaponMgrUpdate, [] { g_WeaponMgr.Update(); }, nullptr},
    {"FxMgr::Update", prof::FxUpdate, [] { g_FxMgr.Update(); }, nullptr},
    {"COpady::Update", 0, [] { g_Opady.Update(); }, nullptr},
    {"CChatter::Drive", 0, [] { Chatter.Drive(); }, nullptr},
    {"DialogueMgr::Update", prof::DialogueUpdate, [] { g_DialogueMgr.Update(); }, nullptr},
    {"Objective::Update", prof::ObjectiveUpdate, [] { g_Objective.Update(); }, nullptr},
    {"CSaveMgr::Update", 0, [] { g_SaveMgr.Update(); }, nullptr},
    {"DustMgr::Update", prof::DustUpdate, [] { g_DustMgr.Update(); }, nullptr},
};

// The end of every frame that gets past the gates.
constexpr FrameStep kClosingSteps[] = {
    {"CWeaponMgr::UpdateHeldModelVisibility", prof::HeldModelVisibility,
     [] { g_WeaponMgr.UpdateHeldModelVisibility(); }, nullptr},
    {"CPanel::Update", prof::PanelUpdate, [] { g_Panel.Update(); }, nullptr},
    {"ERigidBodySimulation::Update", prof::RigidBodySimulationUpdate, [] { g_RigidBodySimulation.Update(); },
     nullptr},
    {"CSoundMgr::Update", prof::SoundMgrUpdate, [] { g_SoundMgr.Update(); }, nullptr},
};
} // namespace

// Each accessor returns a span over a constexpr table in static storage, so the span stays valid
// for the life of the program.
std::span<const FrameStep> CMainGame::OpenSteps() {
    return kOpenSteps;
}
std::span<const FrameStep> CMainGame::CloseSteps() {
    return kCloseSteps;
}
std::span<const FrameStep> CMainGame::WorldActiveSteps() {
    return kWorldActiveSteps;
}
std::span<const FrameStep> CMainGame::ClosingSteps() {
    return kClosingSteps;
}

// A step with no condition always runs. When a recorder is installed, the profiler start and stop
// still happen and only the callee is replaced by the recorded name.
void CMainGame::RunSteps(std::span<const FrameStep> steps) {
    for (const FrameStep& s : steps) {
        if (s.when && !s.when()) continue;
        if (s.profilerId) ProfilerStart(s.profilerId);
        Step(s.name, s.run);
        if (s.profilerId) ProfilerStop(s.profilerId);
    }
}

// Sets the started flag that both Update and Render check first, so neither does anything before
// this call.
void CMainGame::StartUp() {
    g_CommandMgr.SetDefaults();
    g_CommandMgr.LoadKeys();
    m_bGameStarted = true;
    g_GameAI.ReloadScripts();
    g_PostacMgr.LoadPostacie();
    // Far below any world: nothing is heard before a world runs.
    const float farBelow[3] = {0.0f, -1e8f, 0.0f};
    g_SoundMgr.SetListenerPosition(farBelow);
    // No world is shown until the level start or the menu sets this again.
    g_Engine.m_bWorldShown = 0;
    g_CutScene.LoadScripts();
    g_Objective.Clear();
    // The first world, unless the start menu opens instead.
    if (!StartMenu && WorldFileName[0]) g_Engine.SetWorldToStart(WorldFileName);
}

// Hands the choice of script world at world start to GameAI.
void CMainGame::SelectScriptWorld() {
    g_GameAI.SelectWorld();
}

// Returns null, not an empty string, when there is no current block or its title is empty.
const char* CMainGame::GetLevelTitle() const {
    const strai* block = g_GameAI.CurrentBlock();
    return block && block->szLevelD[0] ? block->szLevelD : nullptr;
}

const char* CMainGame::GetLevelLoadingPicture() const {
    // Follows the same rule as the title: no block or an empty picture name gives null.
    const strai* block = g_GameAI.CurrentBlock();
    return block && block->szLoadingScreen[0] ? block->szLoadingScreen : nullptr;
}

// Frees what StartUp and the end fade built: the fade quad, the cut-scene records and the
// character descriptions.
void CMainGame::Shutdown() {
    m_EndFade.Release();
    g_CutScene.FreeRecords();
    g_PostacMgr.FreeDescriptions();
    g_Engine.m_bWorldShown = 0;
}

void CMainGame::EarlyPlayerUpdate() {
    // While the end fade runs, the player's view is not placed.
    if (!m_bEndSequence) g_Player.UpdateView();
}

void CMainGame::Init() {
    // A case-insensitive match against the intro world's file name.
    IntroWorldRunning = StrCmpNoCase(g_Engine.m_szCurrentWorld, "worlds\\intro.w") == 0;
    RunSteps(kOpenSteps);
}

void CMainGame::Destroy() {
    RunSteps(kCloseSteps);
    IntroWorldRunning = false;
    // An intro left half-played (a save loaded from the menu) must not go on
    // in the next world, holding the player still and asking for level_01.
    g_Intro.m_bActive = false;
}

// A null name is stored as an empty string, and a longer name is cut to fit m_szMusic. The loop
// flag goes to the director in both of its loop arguments.
void CMainGame::PlayMusic(const char* name, bool loop) {
    std::snprintf(m_szMusic, sizeof m_szMusic, "%s", name ? name : "");
    g_MusicDirector.PlayMusic(name, loop, loop);
}

// The block's fields, once for writing, reading and checking.
template <class V> void GameFrameFields(V& v, char* music, float& farZ) {
    // A single list of fields serves the writer and the reader: a string of m_szMusic's size, then
    // a float. CheckSave must walk the same two fields in the same order.
    v.String(music, sizeof CMainGame::m_szMusic);
    v.F32(farZ);
}

void CMainGame::Save(std::FILE* f) {
    char music[sizeof m_szMusic] = {};
    // A stopped stream is saved as an empty name, so loading that save stops the music.
    if (g_SoundMgr.Music_IsPlaying()) std::memcpy(music, m_szMusic, sizeof music);
    float farZ = g_Camera.GetFarZ();
    saveio::Writer w(f);
    GameFrameFields(w, music, farZ);
}

// Fields are read into locals and applied only if the block is whole, so a truncated block leaves
// the far plane and the music untouched.
bool CMainGame::Load(std::FILE* f) {
    char music[sizeof m_szMusic] = {};
    float farZ = 0;
    saveio::Reader r(f);
    GameFrameFields(r, music, farZ);
    if (!r.Whole()) return false;
    g_Camera.SetFarZ(farZ);
    // The level's music goes on where the save left it.
    PlayMusic(music[0] ? music : nullptr, true);
    return true;
}

void CMainGame::CheckSave(savecheck::Walk& w) {
    // Must mirror GameFrameFields: the string first, then the float.
    w.String();
    w.F32();
}

bool CMainGame::CinematicHeld() const {
    // True while a scripted camera, the widescreen letterbox or the panel's soft letterbox is on.
    return g_Engine.m_bScriptedCamera || WideScreen || g_Panel.m_bSoftLetterbox;
}

void CMainGame::Update() {
    // No focus or no StartUp yet means nothing at all runs, and no counter advances.
    if (!g_FocusMgr.m_bOnFocus || !m_bGameStarted) return;
    if (g_GameAI.IsSet("quit")) {
        Step("EEngine::Quit", [] { g_Engine.Quit(); });
        return;
    }
    // The game stands still at its end.
    if (g_GameAI.IsSet("end_game") || g_GameAI.IsSet("end_demo")) return;
    // The end sequence holds the game: after its second of fading the world
    // is asked for on every frame until the main loop starts it.
    if (m_bEndSequence) {
        // Engine time accumulates each frame. At a steady 60 fps, 60 frames add up to about one
        // second, so the world request starts about then and repeats every frame after.
        m_fEndSequenceTime += float(g_Engine.m_fFrameTime);
        if (m_fEndSequenceTime > kEndSequenceSeconds)
            Step("EEngine::SetWorldToStart", [this] { g_Engine.SetWorldToStart(m_szEndWorld); });
        return;
    }
    ProfilerStart(prof::Startup);
    m_fFrameTime = g_Engine.m_fFrameTime;
    // These counters advance only on frames that get past the quit, end-game and end-sequence
    // gates. Frames held by the menu or the loading screen still count.
    ++g_SaveMgr.m_dwFrameCounter;
    ++m_iFramesSinceCinematic;
    ++m_dwGameFrames;
    const bool held = CinematicHeld();
    // Resets on the first frame after a cinematic lets go: held last frame and not held now gives
    // 0, and the next frame's increment makes it 1.
    if (m_bCinematicLastFrame && !held) m_iFramesSinceCinematic = 0;
    m_bCinematicLastFrame = held;
    // While the menu is open, only the menu updates. UpdateLevelStart is not reached, so the level
    // frame stands still.
    if (g_Menu.IsOpen()) {
        Step("CMenu::Update", [] { g_Menu.Update(); });
        ProfilerStop(prof::Startup);
        return;
    }
    // The level start runs before the loading-screen gate, so its steps advance behind the loading
    // screen, which holds the counter at 200 until it closes.
    UpdateLevelStart();
    if (g_LoadScreen.IsActive()) {
        Step("LoadScreen::Update", [] { g_LoadScreen.Update(); });
        ProfilerStop(prof::Startup);
        return;
    }
    // The wait after a save-game load holds everything below it, music included.
    if (g_SaveMgr.m_bWaitForContinue) {
        Step("CSaveMgr::UpdateWaitForContinue", [] { g_SaveMgr.UpdateWaitForContinue(); });
        ProfilerStop(prof::Startup);
        return;
    }
    Step("MusicDirector::Update", [] { g_MusicDirector.Update(); });
    ProfilerStop(prof::Startup);

    // The intro's update runs only while the intro is active.
    if (g_Intro.m_bActive) Step("Intro::Update", [] { g_Intro.Update(); });
    ProfilerStart(prof::DeeDeeUpdate);
    Step("DeeDee::Update", [] { g_DeeDee.Update(); });
    ProfilerStop(prof::DeeDeeUpdate);
    Step("SubmarineLevel::Update", [] { g_SubmarineLevel.Update(); });
    Step("HeliFinale::Update", [] { g_HeliFinale.Update(); });
    ProfilerStart(prof::MewyUpdate);
    Step("ObjectSlots22::Update", [] { g_ObjectSlots22.Update(); });
    ProfilerStop(prof::MewyUpdate);

    // Opens the menu when credits are set and the menu command is active, but only if the menu is
    // not open and no world start is pending. The rest of the frame is skipped.
    if (g_GameAI.IsSet("credits") && IsCommandActive(kMenuCommand) && !g_Menu.IsOpen() &&
        !g_Engine.m_WorldToStart[0]) {
        Step("CMenu::Open", [] {
            g_Console.Print("Odpalam menu");
            g_Menu.Open(true, CMenu::PAGE_MAIN);
        });
        return;
    }
    // The Bezier camera holds the frame: only it, with the characters and
    // effects of its frame, runs.
    if (g_BezierCamera.m_bActive) {
        Step("PostacMgrUpdate", [] { g_PostacMgr.PostacMgrUpdate(); });
        Step("FxMgr::Update", [] { g_FxMgr.Update(); });
        Step("CBezierCamera::Update", [this] { g_BezierCamera.Update(float(m_fFrameTime)); });
        return;
    }
    // Left unset while a scripted camera holds the view.
    if (!g_Engine.m_bScriptedCamera) g_PostProcess.SetMaxCoC(kDepthOfField);
    ProfilerStart(prof::CutsceneUpdate);
    if (g_CutScene.IsRunning()) Step("CCutScene::Update", [] { g_CutScene.Update(); });
    ProfilerStop(prof::CutsceneUpdate);
    // The world-active stages run only while the engine reports the world running, but the closing
    // stages run on every frame that reaches this point.
    if (g_Engine.m_bWorldRunning) RunSteps(kWorldActiveSteps);
    RunSteps(kClosingSteps);
}

void CMainGame::SetEndSequence(const char* name) {
    // A null or empty name is ignored, so a running end sequence keeps its target world and timer.
    if (!name || !*name) return;
    // A name that no world start takes would hold the game in the fade for good.
    if (std::strlen(name) >= sizeof g_Engine.m_WorldToStart) {
        g_Console.Print("!!! 1");
        return;
    }
    // Restarting the timer means a second call during a fade begins the full second again with the
    // new world.
    m_fEndSequenceTime = 0.0f;
    m_bEndSequence = true;
    std::snprintf(m_szEndWorld, sizeof m_szEndWorld, "%s", name);
}

// Releasing the quad lets RenderEndFade create it anew, at the then-current screen size, the next
// time it is drawn.
void CMainGame::EndSequenceOff() {
    m_bEndSequence = false;
    m_fEndSequenceTime = 0.0f;
    m_EndFade.Release();
}

// Past the second the request may wait a few frames: the fade stays black
// rather than wrapping round to clear.
uint8_t CMainGame::EndFadeAlpha() const {
    // For example, 0.5 s gives 127 (127.5 truncated), and 1.3 s is clamped to 1 and gives 255.
    const float t = std::clamp(m_fEndSequenceTime / kEndSequenceSeconds, 0.0f, 1.0f);
    return uint8_t(t * 255.0f);
}

void CMainGame::RenderEndFade() {
    // The quad is created on first draw with the full screen size, so it exists only once an end
    // sequence has rendered.
    if (!m_EndFade.IsCreated())
        m_EndFade.Create("czarne.tga", 0.0f, 0.0f, float(screenwidth), float(screenheight), 0);
    // Only the top byte, alpha, is set, and the colour bits stay zero.
    m_EndFade.SetColor(uint32_t(EndFadeAlpha()) << 24);
    // The texture's alpha times the colour's: the picture darkens over the
    // second rather than going black at once.
    m_EndFade.BeginRender2D(false);
    m_EndFade.Render(true);
    m_EndFade.EndRender2D();
}

void CMainGame::Render() {
    // Without StartUp nothing draws. The end fade or the wait screen replaces every other layer.
    if (!m_bGameStarted) return;
    if (m_bEndSequence) {
        RenderEndFade();
        return;
    }
    if (g_SaveMgr.m_bWaitForContinue) {
        g_SaveMgr.RenderWaitForContinue();
        return;
    }
    // The level's first frames are steps of the loading bar.
    if (m_iLevelFrame < kLoadingFrames) g_Console.AddLoadingProgress(1);
    // Credits draw while the credits variable is set, and the cut-scene overlay only while a
    // cut-scene runs.
    if (g_GameAI.IsSet("credits")) g_Credits.Render();
    if (g_CutScene.IsRunning()) g_CutScene.RenderOverlay();
    g_HeliFinale.Render();
    g_Panel.Render();
    if (DrawFPS) {
        char text[32];
        std::snprintf(text, sizeof text, "FPS: %i", int(g_Engine.m_fFps));
        g_Font.BeginText();
        // The frame-rate text is placed at x 944 and y 4 in 2D units, multiplied by the screen's
        // 2D scale.
        g_Font.Print(text, 944.0f * g_f2DScaleX, 4.0f * g_f2DScaleY, 0xFFFFFF00u, 20.0f, 0, false, false);
        g_Font.EndText();
    }
    // Debug overlays, each while its console variable is set.
    if (PrintPolygonCount) g_Debug.DrawPolygonStats();
    if (DebugPerformance) g_Debug.DrawPerformance();
    if (DebugLights) g_Debug.DrawRenderCounts();
    if (DebugVM) g_Debug.DrawVideoMemoryReport();
}

void CMainGame::OnExplosion(const math::Vec3& position, float power) {
    // The position and power are stored before the player and characters are told, so code they
    // run can read this explosion's values.
    m_vLastExplosion = position;
    m_fLastExplosionPower = power;
    g_Player.OnExplosion(position, power);
    g_PostacMgr.ExplosionDamage(position, power);
}

void CMainGame::SetMissionFailed(int32_t reason) {
    // Sets the global failure flag and stores the reason as unsigned beside it.
    MissionFailed = 1;
    MissionFailedReason = uint32_t(reason);
}
