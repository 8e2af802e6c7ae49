// The blocks of the save file in their order, each with its owner's writer,
// reader and check walk, and the blocks the save manager writes itself: the
// mouse state and the settings tail.
#include <cmath>
#include <cstring>
#include <iterator>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/SaveCheck.h"
#include "app/SaveIo.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/story/DialogueBlock.h"
#include "game/story/DialogueMgr.h"
#include "game/story/HeliFinale.h"
#include "game/story/Objective.h"
#include "game/ui/Panel.h"
#include "render/EnvironmentSettings.h"
#include "render/PostProcess.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"

namespace {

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

// The dialogues' block: the running ones by name. A load starts the
// dialogues a file names, each at its first line.
void SaveDialogues(std::FILE* f) {
    g_DialogueMgr.Save(f);
}

bool LoadDialogues(std::FILE* f) {
    savecheck::Walk w(f);
    dialogue::SavedDialogues block;
    dialogue::ReadBlock(w, block);
    if (!w.Sound()) return false;
    // Nothing spoken before the load goes on into the loaded game.
    g_DialogueMgr.StopAll();
    dialogue::StartSaved(block);
    return true;
}

void CheckDialogues(savecheck::Walk& w) {
    dialogue::SavedDialogues scratch;
    dialogue::ReadBlock(w, scratch);
}

void SaveDifficulty(std::FILE* f) {
    FileWrite32(f, Difficulty);
}

bool LoadDifficulty(std::FILE* f) {
    int32_t v = 0;
    FileRead32(f, &v);
    if (std::feof(f)) return false;
    Difficulty = v;
    return true;
}

void SaveTimeSpeed(std::FILE* f) {
    FileWrite32(f, GlobalTimeSpeed);
}

bool LoadTimeSpeed(std::FILE* f) {
    float v = 0;
    FileRead32(f, &v);
    if (std::feof(f)) return false;
    // A speed below 0 would run the clock backwards, one that is no number
    // would make every time no number.
    if (std::isfinite(v) && v >= 0.0f)
        GlobalTimeSpeed = v;
    else
        g_Console.Print("Load: the time speed is no speed; it stays");
    return true;
}

bool* Switches(int i) {
    bool* const all[] = {&DrawSkylightLitObjects, &DrawAmbientLitObjects, &UseSkyLight, &DrawWater};
    return all[i];
}
constexpr int kSwitches = 4;

void SaveSwitches(std::FILE* f) {
    for (int i = 0; i < kSwitches; ++i)
        FileWriteBool(f, *Switches(i));
}

bool LoadSwitches(std::FILE* f) {
    uint8_t read[kSwitches] = {};
    FileReadBytes(f, read, kSwitches);
    if (std::feof(f)) return false;
    for (int i = 0; i < kSwitches; ++i)
        *Switches(i) = read[i] != 0;
    return true;
}

template <uint32_t N> void SkipWalk(savecheck::Walk& w) {
    w.Skip(N);
}

// In the file's order.
const SaveBlockOwner kBlocks[] = {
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
    {"dialogue", SaveDialogues, LoadDialogues, CheckDialogues},
    {"finale", [](std::FILE* f) { g_HeliFinale.Save(f); }, [](std::FILE* f) { return g_HeliFinale.Load(f); },
     HeliFinale::CheckSave},
    // The script, HUD and objective blocks take their values whole or refuse
    // them; their readers are their checks.
    {"level-script", [](std::FILE* f) { g_GameAI.Save(f); }, [](std::FILE* f) { return g_GameAI.Load(f); },
     nullptr},
    // The effects manager contributes an empty block.
    {"effects", [](std::FILE*) {}, [](std::FILE*) { return true; }, nullptr},
    {"HUD", [](std::FILE* f) { g_Panel.Save(f); }, [](std::FILE* f) { return g_Panel.Load(f); },
     SkipWalk<CPanel::BLOCK_SIZE>},
    {"objective", [](std::FILE* f) { g_Objective.Save(f); }, [](std::FILE* f) { return g_Objective.Load(f); },
     nullptr},
    {"environment", [](std::FILE* f) { g_EnvironmentSettings.Save(f); },
     [](std::FILE* f) {
         g_EnvironmentSettings.Load(f);
         return true;
     },
     EnvironmentSettings::CheckSave},
    {"mouse", SaveMouseState, LoadMouseState, SkipWalk<kMouseImageSize>},
    {"difficulty", SaveDifficulty, LoadDifficulty, SkipWalk<4>},
    {"time-speed", SaveTimeSpeed, LoadTimeSpeed, SkipWalk<4>},
    {"switches", SaveSwitches, LoadSwitches, SkipWalk<kSwitches>},
};
static_assert(std::size(kBlocks) == savefile::NUM_BLOCKS);

const SaveBlockOwner* FindBlock(const char* name) {
    for (const SaveBlockOwner& block : kBlocks)
        if (std::strcmp(block.name, name) == 0) return &block;
    return nullptr;
}

} // namespace

std::span<const SaveBlockOwner> CSaveMgr::DefaultBlocks() {
    return kBlocks;
}

bool CSaveMgr::WriteBlock(const char* name, std::FILE* f) {
    const SaveBlockOwner* block = FindBlock(name);
    if (!block || !f) return false;
    g_BytesWritten = 0;
    block->save(f);
    return true;
}

bool CSaveMgr::CheckBlock(const char* name, savecheck::Walk& w) {
    const SaveBlockOwner* block = FindBlock(name);
    if (!block) return false;
    g_BytesRead = 0;
    block->check(w);
    return w.Sound();
}

bool CSaveMgr::ReadBlock(const char* name, std::FILE* f) {
    const SaveBlockOwner* block = FindBlock(name);
    if (!block || !f) return false;
    g_BytesRead = 0;
    return block->load(f) && !std::feof(f) && !std::ferror(f);
}
