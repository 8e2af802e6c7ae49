#include "game/save/SaveMgr.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/ConsoleRows.h"
#include "app/D3DMain.h"
#include "app/ERect.h"
#include "app/FileHelpers.h"
#include "app/Font.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/SaveCheck.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/scripts/GameAI.h"
#include "game/ui/Menu.h"
#include "game/ui/Panel.h"
#include "platform/gfx/Bmp.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
#include "platform/gfx/TextureFiles.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"

CSaveMgr g_SaveMgr;

namespace {

// The seconds since a load count from this many frames after it.
constexpr uint32_t kFramesBeforeLoadClock = 4;
// A save of a full world holds a few megabytes; a file far beyond that is
// no save and is not read into memory.
constexpr size_t kMaxSaveBytes = size_t(256) << 20;
constexpr const char* kCaptured = "Jen_captured";
// The level frame a load restarts the level start from.
constexpr int32_t kLoadedLevelFrame = 99;

// The wait for continue's black screen, made at its first frame.
ERect s_Black;

// The player dead, the mission failed or the game-over shown: no save.
bool GameOver() {
    return PlayerDead || MissionFailed || g_Panel.m_fGameOverTime > 0.0f;
}

// A missing variable is unset already; unsetting it would make it, and a
// save after a load would hold a variable the saved game did not.
void UnsetCaptured() {
    if (g_GameAI.FindVariable(kCaptured)) g_GameAI.UnsetVariable(kCaptured, nullptr);
}

void ShowText(const char* key) {
    g_Panel.SetSubtitle(g_TextMgr.GetText(key), nullptr, nullptr);
}

// A block written through its owner into a memory stream of its own, then
// framed into the file.
bool AppendOwnBlock(std::vector<uint8_t>& out, const SaveBlockOwner& block) {
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&bytes, &size);
    if (!f) return false;
    g_BytesWritten = 0;
    block.save(f);
    const bool whole = !std::ferror(f) && std::fclose(f) == 0;
    if (whole) savefile::AppendBlock(out, bytes, size);
    std::free(bytes);
    return whole;
}

// A block's frame as a stream of its own: reading past it sets the end of
// file. An empty frame is a stream whose one byte was already read.
class FrameStream {
  public:
    FrameStream(const uint8_t* bytes, const savefile::Frame& frame) {
        static uint8_t s_empty = 0;
        if (frame.size == 0) {
            m_file = os::File(fmemopen(&s_empty, 1, "rb"));
            if (m_file.get()) std::fgetc(m_file.get());
            m_end = 1;
        } else {
            m_file = os::File(fmemopen(const_cast<uint8_t*>(bytes + frame.at), frame.size, "rb"));
            m_end = long(frame.size);
        }
    }
    std::FILE* get() const { return m_file.get(); }
    // Where the reader stopped, from the frame's start.
    size_t Offset() const { return size_t(std::ftell(m_file.get())); }
    // Read to its last byte and not past it.
    bool ReadExactly() const {
        return !std::feof(m_file.get()) && !std::ferror(m_file.get()) && std::ftell(m_file.get()) == m_end;
    }

  private:
    os::File m_file;
    long m_end = 0;
};

} // namespace

bool CSaveMgr::ValidName(const char* name) {
    if (!name) return false;
    const size_t n = std::strlen(name);
    if (n == 0 || n >= NAME_ROOM) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

void CSaveMgr::PathOf(const char* name, char* out, size_t room) {
    std::snprintf(out, room, "save\\%s.sav", name);
}

void CSaveMgr::CheckpointName(uint32_t number, char* out, size_t room) {
    std::snprintf(out, room, "checkpoint%04u", number % MAX_CHECKPOINTS);
}

bool CSaveMgr::Refused(const char* key, bool menuQuiet) {
    if (!(menuQuiet && g_Menu.IsOpen())) ShowText(key);
    return false;
}

// ---- Writing --------------------------------------------------------------------------------

std::vector<uint8_t> CSaveMgr::Compose(bool quick, const char* title) {
    savefile::Header h;
    h.difficulty = uint32_t(Difficulty);
    h.world = g_Engine.m_szCurrentWorld;
    h.title = quick ? "Quick save" : (title && title[0] ? title : g_Engine.m_szWorldTitle);
    // The title is listed in a field of its own size.
    if (h.title.size() >= savefile::TITLE_ROOM) h.title.resize(savefile::TITLE_ROOM - 1);
    (m_pfnTime ? m_pfnTime : savefile::LocalTimeBytes)(h.time);

    std::vector<uint8_t> out;
    out.reserve(size_t(1) << 16);
    savefile::AppendHeader(out, h);
    for (const SaveBlockOwner& block : m_Blocks) {
        if (!AppendOwnBlock(out, block)) {
            g_Console.Printf("Save: the %s block could not be written (%s)", block.name,
                             std::strerror(errno));
            return {};
        }
    }
    savefile::AppendCrc(out);
    return out;
}

bool CSaveMgr::Save(const char* name, bool quick, const char* title) {
    if (!name || !name[0]) return false;
    m_bWaitForContinue = false;
    if (GameOver()) return Refused(">S16");
    m_bCheckpointRequest = 0;
    if (g_MainGame.CinematicHeld()) return Refused(">S19");
    if (!ValidName(name)) {
        g_Console.Printf("Save name refused: %s", name);
        return Refused(">S20");
    }
    if (!m_szPendingName[0]) CopyCut(m_szPendingName, name);
    m_bSaving = true;
    char path[64];
    PathOf(name, path, sizeof path);
    const std::vector<uint8_t> file = Compose(quick, title);
    // Replaced whole or not at all: a full disk or a kill during the write
    // leaves the save that was there.
    os::AtomicFile out(path);
    bool written = false;
    if (!out.File()) {
        g_Console.Print2("Can't open save output file ", path);
        g_Console.Printf("Game not saved: %s", out.Error().c_str());
    } else if (file.empty()) {
        out.Discard();
    } else if (std::fwrite(file.data(), 1, file.size(), out.File()) != file.size()) {
        g_Console.Printf("Game not saved: %s%s: %s", path, os::AtomicFile::TEMPORARY_SUFFIX.data(),
                         std::strerror(errno));
        out.Discard();
    } else if (!out.Commit()) {
        g_Console.Printf("Game not saved: %s", out.Error().c_str());
    } else {
        written = true;
    }
    m_bSaving = false;
    if (!written) return Refused(">S20");
    WriteThumbnail(name);
    g_Panel.ShowGameSavedHint();
    std::memset(g_Mouse.m_State.buttons, 0, sizeof g_Mouse.m_State.buttons);
    return true;
}

void CSaveMgr::WriteThumbnail(const char* name) {
    char path[64];
    std::snprintf(path, sizeof path, "save\\%s.bmp", name);
    // A picture of an earlier save under this name would show beside this one.
    if (m_Thumbnail.Empty()) {
        if (os::FileExists(path)) os::DeleteFile(path);
        return;
    }
    os::AtomicFile out(path);
    if (out.File() &&
        gfx::WriteBmp(out.File(), m_Thumbnail.width, m_Thumbnail.height, m_Thumbnail.pixels.data(),
                      m_Thumbnail.width) &&
        out.Commit())
        return;
    g_Console.Printf("Save: %s: the picture was not written (%s)", path,
                     out.Error().empty() ? std::strerror(errno) : out.Error().c_str());
    out.Discard();
    if (os::FileExists(path)) os::DeleteFile(path);
}

void CSaveMgr::ShowWorkScreen(const char* key) {
    m_Screen = {};
    gfx::Device* d = g_pD3DInterface;
    if (!d || d->TestCooperativeLevel() != gfx::Result::Ok) return;
    gfx::Ref<gfx::Surface> back;
    if (d->GetRenderTarget(0, back.put()) != gfx::Result::Ok || !back) return;
    gfx::SurfacePicture picture;
    image::Image& shot = picture.image;
    shot.width = picture.width = back->Width();
    shot.height = picture.height = back->Height();
    shot.pixels.resize(size_t(shot.width) * shot.height);
    if (d->ReadPixels(back, shot.pixels.data(), shot.width) != gfx::Result::Ok) return;
    picture.loaded = true;
    // Drawn back from memory: what the back buffer holds after a present is
    // not the device's promise.
    gfx::Ref<gfx::Surface> copy;
    d->Clear(0, nullptr, gfx::clear::Target, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    if (d->CreateOffscreenPlainSurface(shot.width, shot.height, back->GetFormat(), gfx::Pool::SystemMem,
                                       copy.put()) == gfx::Result::Ok &&
        gfx::FillSurface(copy, picture) == gfx::Result::Ok) {
        const gfx::Point at = {0, 0};
        d->UpdateSurface(copy, nullptr, back, &at);
    }
    g_Font.BeginText();
    g_Font.Print(g_TextMgr.GetText(key), float(shot.width) / 2,
                 float(shot.height) / 2 + WORK_TEXT_Y * g_f2DScaleY, WORK_TEXT_COLOR, WORK_TEXT_SIZE, 0, true,
                 false);
    g_Font.EndText();
    d->EndScene();
    d->Present();
    m_Screen = std::move(shot);
}

void CSaveMgr::MakeThumbnail() {
    m_Thumbnail = image::Resample(m_Screen, THUMB_WIDTH, THUMB_HEIGHT);
    m_Screen = {};
}

void CSaveMgr::QuickSave() {
    ++m_dwQuickSaves;
    if (GameOver()) return;
    ShowWorkScreen(">SG01");
    MakeThumbnail();
    g_Mouse.StoreState();
    Save("_quick", true, nullptr);
    g_Mouse.RestoreState();
    m_Thumbnail = {};
}

bool CSaveMgr::SaveCheckpoint() {
    // One request, one attempt: a refused one is not retried every frame.
    m_bCheckpointRequest = 0;
    char name[32], path[64];
    uint32_t number = 0;
    for (; number < MAX_CHECKPOINTS; ++number) {
        CheckpointName(number, name, sizeof name);
        PathOf(name, path, sizeof path);
        if (!os::FileExists(path)) break;
    }
    if (number == MAX_CHECKPOINTS) CheckpointName(MAX_CHECKPOINTS - 1, name, sizeof name);
    ShowWorkScreen(">SG01");
    MakeThumbnail();
    g_Mouse.StoreState();
    const bool saved = Save(name, false, nullptr);
    g_Mouse.RestoreState();
    m_Thumbnail = {};
    return saved;
}

// ---- Loading --------------------------------------------------------------------------------

bool CSaveMgr::CheckFile(const uint8_t* bytes, size_t size, const char* path, savefile::Layout* layout) {
    const char* names[savefile::NUM_BLOCKS];
    for (uint32_t i = 0; i < savefile::NUM_BLOCKS; ++i)
        names[i] = i < m_Blocks.size() ? m_Blocks[i].name : "?";
    savefile::Problem problem;
    if (!savefile::Parse(bytes, size, names, layout, &problem)) {
        if (problem.badVersion)
            g_Console.Printf("Save version invalid: %u", problem.version);
        else
            g_Console.Printf("Load: %s: the %s%s %s (byte %zu); the game goes on as it was", path,
                             problem.part, problem.block ? " block" : "", problem.what, problem.at);
        return Refused(">S14", false);
    }
    for (uint32_t i = 0; i < m_Blocks.size() && i < savefile::NUM_BLOCKS; ++i) {
        const SaveBlockOwner& block = m_Blocks[i];
        if (!block.check) continue;
        const savefile::Frame& frame = layout->blocks[i];
        FrameStream in(bytes, frame);
        savecheck::Walk walk(in.get());
        g_BytesRead = 0;
        block.check(walk);
        const char* why = walk.Problem();
        if (!why && !in.ReadExactly()) why = "leaves bytes no field holds";
        if (why) {
            g_Console.Printf("Load: %s: the %s block %s (byte %zu); the game goes on as it was", path,
                             block.name, why, frame.at + in.Offset());
            return Refused(">S14", false);
        }
    }
    return true;
}

bool CSaveMgr::ApplyFile(const uint8_t* bytes, const savefile::Layout& layout) {
    // Unset before and after: the capture scene never spans a load. Not
    // before the check, which leaves the game as it was.
    UnsetCaptured();
    m_bJustLoaded = true;
    m_dwFrameCounter = 0;
    g_MainGame.m_iLevelFrame = kLoadedLevelFrame;
    // The reset: nothing of the running game survives into the loaded one.
    g_WeaponMgr.PutAwayWeapon();
    CurrentFOV = FOV;
    g_PostacMgr.ClearEvents();
    g_PostacMgr.DeleteAllCharacters();
    g_FxMgr.KillAll();
    g_LaserMgr.ClearBeams();
    g_WeaponMgr.ClearWeaponSlots();
    g_ItemMgr.RemoveAllItems();
    g_GameAI.FreeVariables();
    m_bLoadingBlocks = true;
    m_bWaitForContinue = true;

    Difficulty = int32_t(layout.header.difficulty);
    if (StrCmpNoCase(layout.header.world.c_str(), g_Engine.m_szCurrentWorld) != 0) {
        // The world's close and open end the load-pending state; the load
        // holds it again at once.
        if (!g_Engine.StartWorld(layout.header.world.c_str())) return false;
        g_MainGame.GeneratePaths();
        g_MainGame.m_iLevelFrame = 0;
        m_bJustLoaded = true;
        m_dwFrameCounter = 0;
        m_bLoadingBlocks = true;
        m_bWaitForContinue = true;
    }
    for (uint32_t i = 0; i < m_Blocks.size() && i < savefile::NUM_BLOCKS; ++i) {
        FrameStream in(bytes, layout.blocks[i]);
        g_BytesRead = 0;
        if (!in.get() || !m_Blocks[i].load(in.get()) || !in.ReadExactly()) {
            g_Console.Printf("Load: the %s block was refused (byte %zu)", m_Blocks[i].name,
                             layout.blocks[i].at + (in.get() ? in.Offset() : 0));
            return false;
        }
    }
    g_Engine.m_fFrameTime = 0;
    m_fSecondsSinceLoad = 0;
    g_Camera.RestoreOrientation();
    g_PostacMgr.ClearEvents();
    std::memset(g_Mouse.m_State.buttons, 0, sizeof g_Mouse.m_State.buttons);
    m_bLoadInProgress = false;
    m_bLoadingBlocks = false;
    g_Panel.m_fCutFadeAlpha = 1.0f;
    g_Panel.m_bSoftLetterbox = false;
    g_Panel.m_fGameOverTime = 0.0f;
    MissionFailed = 0;
    UpdateBezier = true;
    UpdateModels = true;
    UnsetCaptured();
    return true;
}

void CSaveMgr::Abandon() {
    m_bLoadInProgress = false;
    m_bLoadingBlocks = false;
    m_bWaitForContinue = false;
    m_bJustLoaded = false;
    // Closed as at a start without a world: the start menu opens at its
    // level frame.
    g_Engine.StartWorld("*");
    g_Console.Print("Load abandoned: the game was closed");
    ShowText(">S14");
}

bool CSaveMgr::LoadFile(const char* path, const std::vector<uint8_t>& bytes) {
    savefile::Layout layout;
    if (!CheckFile(bytes.data(), bytes.size(), path, &layout)) {
        m_bLoadInProgress = false;
        return false;
    }
    if (ApplyFile(bytes.data(), layout)) return true;
    Abandon();
    return false;
}

bool CSaveMgr::Load(const char* name) {
    if (!name || !name[0]) return false;
    if (!ValidName(name)) {
        g_Console.Printf("Save name refused: %s", name);
        return Refused(">S20", false);
    }
    m_bLoadInProgress = true;
    m_bWaitForContinue = false;
    char path[64];
    PathOf(name, path, sizeof path);
    std::vector<uint8_t> bytes;
    if (!os::ReadWholeFile(path, &bytes, kMaxSaveBytes)) {
        const int error = errno;
        m_bLoadInProgress = false;
        if (error == ENOENT) return Refused(">S13", false);
        g_Console.Printf("Load: %s: cannot be read (%s)", path, std::strerror(error));
        return Refused(">S14", false);
    }
    return LoadFile(path, bytes);
}

bool CSaveMgr::CheckVersion(const char* name) {
    if (!ValidName(name)) return false;
    char path[64];
    PathOf(name, path, sizeof path);
    std::vector<uint8_t> bytes;
    if (!os::ReadWholeFile(path, &bytes, kMaxSaveBytes)) {
        const int error = errno;
        if (error == ENOENT) return Refused(">S13", false);
        g_Console.Printf("Load: %s: cannot be read (%s)", path, std::strerror(error));
        return Refused(">S14", false);
    }
    // A damaged file is refused as the load would refuse it.
    savefile::Layout layout;
    return CheckFile(bytes.data(), bytes.size(), path, &layout);
}

uint32_t CSaveMgr::BuildList() {
    ++m_dwListBuilds;
    return savelist::Build(m_List, &m_dwLongestName);
}

bool CSaveMgr::LoadLastCheckpoint() {
    if (g_Menu.IsOpen()) return false;
    char name[32], path[64];
    int last = -1;
    for (uint32_t number = 0; number < MAX_CHECKPOINTS; ++number) {
        CheckpointName(number, name, sizeof name);
        PathOf(name, path, sizeof path);
        if (os::FileExists(path)) last = int(number);
    }
    if (last < 0) {
        // Asked once a frame while fire is held after the player's death.
        g_Console.PrintRepeated(nullptr, nullptr, "No checkpoints to load!");
        return false;
    }
    CheckpointName(uint32_t(last), name, sizeof name);
    ShowWorkScreen(">S22");
    m_Screen = {};
    return Load(name);
}

// ---- Frames ---------------------------------------------------------------------------------

bool CSaveMgr::UpdateWaitForContinue() {
    // A continue before the restart's last stage would start a game that
    // runs otherwise than the one saved: parts of it not yet back.
    if (!m_bWaitForContinue || g_MainGame.m_iLevelFrame <= LAST_RESTART_FRAME) return false;
    if (!IsCommandActive(CONTINUE_COMMAND)) return false;
    m_bWaitForContinue = false;
    // The press that ended the wait does not reach the player.
    g_CommandMgr.m_bCommand19Latch = true;
    return true;
}

void CSaveMgr::RenderWaitForContinue() {
    if (!s_Black.IsCreated())
        s_Black.Create("czarne.tga", 0.0f, 0.0f, float(screenwidth), float(screenheight), 0xFF000000u);
    s_Black.BeginRender2D(false);
    s_Black.Render(true);
    s_Black.EndRender2D();
    char line[512];
    ContinuePrompt(g_TextMgr, line, sizeof line);
    g_Font.BeginText();
    g_Font.Print(line, PROMPT_X * g_f2DScaleX, PROMPT_Y * g_f2DScaleY, g_Panel.m_dwTextColor, PROMPT_SIZE, 0,
                 true, false);
    g_Font.EndText();
}

void CSaveMgr::ContinuePrompt(const ETextMgr& texts, char* out, size_t room) {
    std::snprintf(out, room, "%s %s %s.", texts.GetText(">S15"), texts.GetText(">G01"),
                  texts.GetText(">K09"));
}

void CSaveMgr::Update() {
    if (m_bCheckpointRequest && !g_MainGame.CinematicHeld()) SaveCheckpoint();
    if (m_bLoadRequest) {
        m_bLoadRequest = 0;
        LoadLastCheckpoint();
    }
    if (m_bJustLoaded && m_dwFrameCounter >= kFramesBeforeLoadClock && !m_bWaitForContinue)
        m_fSecondsSinceLoad += g_Engine.m_fFrameTime;
}

void CSaveMgr::ResetWorld() {
    m_bCheckpointRequest = 0;
    m_bWaitForContinue = false;
    m_szPendingName[0] = 0;
    m_bLoadRequest = 0;
}

void CSaveMgr::CloseWorld() {
    m_bJustLoaded = false;
    m_bCheckpointRequest = 0;
    m_bWaitForContinue = false;
    m_bLoadRequest = 0;
    s_Black.Release();
}

// ---- Console rows ---------------------------------------------------------------------------

namespace {

bool SaveGameRow(EConsole&, const char*, const char* value, bool) {
    g_SaveMgr.Save(value, false, nullptr);
    return true;
}

bool LoadGameRow(EConsole&, const char*, const char* value, bool) {
    g_SaveMgr.Load(value);
    return true;
}

bool SaveListRow(EConsole& console, const char*, const char*, bool) {
    const uint32_t count = g_SaveMgr.BuildList();
    for (const SaveListEntry& e : g_SaveMgr.List())
        console.Printf("SaveList: %s | %s | %s | %s", e.szName, e.szTitle, e.szDate, e.szDifficulty);
    console.Printf("SaveList: %u saves", count);
    return true;
}

} // namespace

void RegisterSaveConsoleRows() {
    RegisterConsoleRow("SaveGame", &SaveGameRow);
    RegisterConsoleRow("LoadGame", &LoadGameRow);
    RegisterConsoleRow("SaveList", &SaveListRow);
}
