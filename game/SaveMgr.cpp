#include "game/SaveMgr.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/SaveCheck.h"
#include "app/SaveIo.h"
#include "game/Menu.h"
#include "game/frame/MainGame.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Os.h"
#include "render/EnvironmentSettings.h"
#include "render/FxMgr.h"
#include "render/PostProcess.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"

CSaveMgr g_SaveMgr;

namespace {

// The seconds since a load count from this many frames after it.
constexpr uint32_t kFramesBeforeLoadClock = 4;
// A checkpoint of a full world holds a few megabytes; a file far beyond
// that is no checkpoint and is not read into memory.
constexpr size_t kMaxCheckpointBytes = size_t(256) << 20;

// The mouse state as the file carries it: its four button bytes, the block's
// four bytes of padding, then its ten doubles (yaw and pitch among them: the
// view the player had). Buttons are written as 0, so a load presses none.
constexpr uint32_t kMouseImageSize = 88;
constexpr uint32_t kMouseValuesAt = 8;

double* MouseValues(EMouse::State& s, int i) {
    double* const values[] = {&s.yaw,      &s.pitch,     &s.wheel,     &s.rawX,          &s.rawY,
                              &s.rawWheel, &s.weightedX, &s.weightedY, &s.weightedWheel, &s.constant};
    return values[i];
}
constexpr int kMouseValues = 10;
static_assert(kMouseValuesAt + kMouseValues * 8 == kMouseImageSize);

// The image's fields: the ten values from their offset on.
template <class Field> void MouseFields(EMouse::State& s, const Field& field) {
    for (int i = 0; i < kMouseValues; ++i)
        field(kMouseValuesAt + 8 * i, *MouseValues(s, i));
}

void SaveMouseState(std::FILE* f) {
    EMouse::State state = g_Mouse.m_State;
    uint8_t image[kMouseImageSize] = {};
    MouseFields(state, saveio::ImageWriter{image});
    FileWriteBytes(f, image, kMouseImageSize);
}

// The state read becomes the mouse's saved copy and its state, with no
// button held. A value that is no number would turn the view into none: the
// running state stays.
bool LoadMouseState(std::FILE* f) {
    uint8_t image[kMouseImageSize] = {};
    FileReadBytes(f, image, kMouseImageSize);
    if (std::feof(f) || std::ferror(f)) return false;
    EMouse::State state;
    MouseFields(state, saveio::ImageReader{image});
    for (int i = 0; i < kMouseValues; ++i) {
        if (!std::isfinite(*MouseValues(state, i))) {
            g_Console.Print("Load: the mouse state holds no number; the view stays");
            return true;
        }
    }
    g_Mouse.m_Saved = state;
    g_Mouse.RestoreState();
    return true;
}

// The tail of the file: the difficulty, the time speed and four drawing
// switches, taken only when all of them were there.
constexpr uint32_t kSettingsSize = 4 + 4 + 4;
struct Settings {
    int32_t difficulty = Difficulty;
    float timeSpeed = GlobalTimeSpeed;
    bool switches[4] = {DrawSkylightLitObjects, DrawAmbientLitObjects, UseSkyLight, DrawWater};
};

template <class IO> void SettingsFields(IO& io, Settings& s) {
    io.I32(s.difficulty);
    io.F32(s.timeSpeed);
    for (bool& on : s.switches)
        io.Bool(on);
}

void SaveSettings(std::FILE* f) {
    Settings live;
    saveio::Writer out(f);
    SettingsFields(out, live);
}

bool LoadSettings(std::FILE* f) {
    Settings read;
    saveio::Reader in(f);
    SettingsFields(in, read);
    if (!in.Whole()) return false;
    Difficulty = read.difficulty;
    // A speed below 0 would run the clock backwards, one that is no number
    // would make every time no number.
    if (std::isfinite(read.timeSpeed) && read.timeSpeed >= 0.0f)
        GlobalTimeSpeed = read.timeSpeed;
    else
        g_Console.Print("Load: the time speed is no speed; it stays");
    DrawSkylightLitObjects = read.switches[0];
    DrawAmbientLitObjects = read.switches[1];
    UseSkyLight = read.switches[2];
    DrawWater = read.switches[3];
    return true;
}

struct SaveBlock {
    const char* name;
    void (*save)(std::FILE* f);
    // False when the block's owner found it cut short.
    bool (*load)(std::FILE* f);
    // Walks the block in the file's memory copy before anything is loaded.
    void (*check)(savecheck::Walk& w);
};

// In the file's order; the blocks of the game layer take their places
// between these when their owners come.
const SaveBlock kBlocks[] = {
    {"object", [](std::FILE* f) { g_Engine.Save(f); },
     [](std::FILE* f) {
         g_Engine.Load(f);
         return true;
     },
     EEngine::CheckSave},
    {"engine-object", [](std::FILE* f) { g_EngineObject.Save(f); },
     [](std::FILE* f) {
         g_EngineObject.Load(f);
         return true;
     },
     EEngineObject::CheckSave},
    {"game-frame", [](std::FILE* f) { g_MainGame.Save(f); }, [](std::FILE* f) { return g_MainGame.Load(f); },
     CMainGame::CheckSave},
    {"item", [](std::FILE* f) { g_ItemMgr.Save(f); }, [](std::FILE* f) { return g_ItemMgr.Load(f); },
     ItemMgr::CheckSave},
    {"weapon", [](std::FILE* f) { g_WeaponMgr.Save(f); }, [](std::FILE* f) { return g_WeaponMgr.Load(f); },
     CWeaponMgr::CheckSave},
    {"player", [](std::FILE* f) { g_Player.Save(f); },
     [](std::FILE* f) {
         bool loaded = false;
         return g_Player.Load(f, &loaded);
     },
     [](savecheck::Walk& w) { g_Player.CheckSave(w); }},
    {"camera", [](std::FILE* f) { g_Camera.Save(f); },
     [](std::FILE* f) {
         g_Camera.Load(f);
         return true;
     },
     ECamera::CheckSave},
    {"post-processing", [](std::FILE* f) { g_PostProcess.Save(f); },
     [](std::FILE* f) {
         g_PostProcess.Load(f);
         return true;
     },
     EPostProcess::CheckSave},
    {"character", [](std::FILE* f) { g_PostacMgr.SavePostacie(f); },
     [](std::FILE* f) { return g_PostacMgr.LoadPostacieSave(f); }, PostacMgr::CheckSave},
    {"environment", [](std::FILE* f) { g_EnvironmentSettings.Save(f); },
     [](std::FILE* f) {
         g_EnvironmentSettings.Load(f);
         return true;
     },
     EnvironmentSettings::CheckSave},
    {"mouse", SaveMouseState, LoadMouseState, [](savecheck::Walk& w) { w.Skip(kMouseImageSize); }},
    {"settings", SaveSettings, LoadSettings, [](savecheck::Walk& w) { w.Skip(kSettingsSize); }},
};

const SaveBlock* FindBlock(const char* name) {
    for (const SaveBlock& block : kBlocks)
        if (std::strcmp(block.name, name) == 0) return &block;
    return nullptr;
}

// The block read from where the stream stands; false when it ends early.
bool ReadOne(const SaveBlock& block, std::FILE* f) {
    g_BytesRead = 0;
    return block.load(f) && !std::feof(f) && !std::ferror(f);
}

} // namespace

bool CSaveMgr::WriteBlock(const char* name, std::FILE* f) {
    const SaveBlock* block = FindBlock(name);
    if (!block || !f) return false;
    g_BytesWritten = 0;
    block->save(f);
    return true;
}

bool CSaveMgr::CheckBlock(const char* name, savecheck::Walk& w) {
    const SaveBlock* block = FindBlock(name);
    if (!block) return false;
    g_BytesRead = 0;
    block->check(w);
    return w.Sound();
}

bool CSaveMgr::ReadBlock(const char* name, std::FILE* f) {
    const SaveBlock* block = FindBlock(name);
    return block && f && ReadOne(*block, f);
}

void CSaveMgr::WriteBlocks(std::FILE* f) {
    if (!f) return;
    for (const SaveBlock& block : kBlocks) {
        g_BytesWritten = 0;
        block.save(f);
    }
}

bool CSaveMgr::CheckBlocks(std::FILE* f, const char* fileName) {
    if (!f) return false;
    savecheck::Walk walk(f);
    const SaveBlock* block = kBlocks;
    for (; block != std::end(kBlocks) && walk.Sound(); ++block) {
        g_BytesRead = 0;
        block->check(walk);
    }
    // The blocks fill the file: bytes after the last are the rest of a file
    // whose lost part the blocks were read from.
    if (walk.Sound() && std::fgetc(f) != EOF) walk.Refuse(savecheck::kFollowedByMore);
    if (walk.Sound()) return true;
    g_Console.Printf("Load: %s: the %s block %s; the game goes on as it was", fileName, block[-1].name,
                     walk.Problem());
    return false;
}

bool CSaveMgr::ReadBlocks(std::FILE* f) {
    if (!f) return false;
    // The actors' share of the load's reset; effects are not saved, so a
    // loaded game starts without any.
    g_WeaponMgr.PutAwayWeapon();
    g_PostacMgr.ClearEvents();
    g_PostacMgr.DeleteAllCharacters();
    g_FxMgr.KillAll();
    g_LaserMgr.ClearBeams();
    g_WeaponMgr.ClearWeaponSlots();
    g_ItemMgr.RemoveAllItems();
    for (const SaveBlock& block : kBlocks) {
        if (!ReadOne(block, f)) {
            g_Console.Printf("Load: the %s block ends early", block.name);
            return false;
        }
    }
    return true;
}

void CSaveMgr::ResetWorld() {
    m_bCheckpointRequest = 0;
    m_bLoadRequest = 0;
    m_bJustLoaded = false;
    m_fSecondsSinceLoad = 1e9f;
    m_dwFramesSinceLoad = 0;
}

void CSaveMgr::CloseWorld() {
    ResetWorld();
}

void CSaveMgr::CheckpointPath(uint32_t number, char* out, size_t room) {
    std::snprintf(out, room, "save\\checkpoint%04u.sav", number % MAX_CHECKPOINTS);
}

bool CSaveMgr::SaveCheckpoint() {
    m_bCheckpointRequest = 0;
    char path[64];
    uint32_t number = 0;
    for (; number < MAX_CHECKPOINTS; ++number) {
        CheckpointPath(number, path, sizeof path);
        if (!os::FileExists(path)) break;
    }
    if (number == MAX_CHECKPOINTS) CheckpointPath(MAX_CHECKPOINTS - 1, path, sizeof path);
    // Replaced whole or not at all: a kill or a full disk during the write
    // leaves the checkpoint that was there.
    os::AtomicFile out(path);
    if (!out.File()) {
        g_Console.Print2("Can't open save output file ", path);
        g_Console.Printf("Checkpoint not saved: %s", out.Error().c_str());
        return false;
    }
    m_bBusy = 1;
    WriteBlocks(out.File());
    m_bBusy = 0;
    if (!out.Commit()) {
        g_Console.Printf("Checkpoint not saved: %s", out.Error().c_str());
        return false;
    }
    return true;
}

bool CSaveMgr::LoadLastCheckpoint() {
    if (g_Menu.IsOpen()) return false;
    char path[64] = {};
    bool found = false;
    for (uint32_t number = 0; number < MAX_CHECKPOINTS; ++number) {
        char candidate[64];
        CheckpointPath(number, candidate, sizeof candidate);
        if (!os::FileExists(candidate)) continue;
        std::memcpy(path, candidate, sizeof path);
        found = true;
    }
    if (!found) {
        // Asked once a frame while fire is held after the player's death.
        g_Console.PrintRepeated(nullptr, nullptr, "No checkpoints to load!");
        return false;
    }
    // The file is read and every block checked in memory before the first
    // manager is reset: a refused file leaves the running game as it was.
    std::vector<uint8_t> bytes;
    if (!os::ReadWholeFile(path, &bytes, kMaxCheckpointBytes)) {
        g_Console.Printf("Load: %s: cannot be read (%s)", path, std::strerror(errno));
        return false;
    }
    // fmemopen takes no empty buffer: an empty file is walked as a lone
    // entry mark, which ends early in the first block.
    if (bytes.empty()) bytes.push_back(1);
    os::File in(fmemopen(bytes.data(), bytes.size(), "rb"));
    if (!in.get()) {
        g_Console.Printf("Load: %s: cannot be read (%s)", path, std::strerror(errno));
        return false;
    }
    if (!CheckBlocks(in.get(), path)) return false;
    std::rewind(in.get());
    m_bBusy = 1;
    m_dwStep = 0;
    const bool whole = ReadBlocks(in.get());
    m_bBusy = 0;
    m_bJustLoaded = true;
    m_dwFramesSinceLoad = 0;
    m_fSecondsSinceLoad = 0;
    g_Engine.m_fFrameTime = 0;
    g_PostacMgr.ClearEvents();
    MissionFailed = 0;
    UpdateBezier = true;
    UpdateModels = true;
    return whole;
}

void CSaveMgr::Update() {
    if (m_bCheckpointRequest) SaveCheckpoint();
    if (m_bLoadRequest) {
        m_bLoadRequest = 0;
        LoadLastCheckpoint();
    }
    if (!m_bJustLoaded) return;
    ++m_dwFramesSinceLoad;
    if (m_dwFramesSinceLoad >= kFramesBeforeLoadClock) m_fSecondsSinceLoad += g_Engine.m_fFrameTime;
}
