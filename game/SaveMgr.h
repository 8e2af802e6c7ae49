// Saved games, `CSaveMgr` (global g_SaveMgr). The save and load of the game
// come with the game layer; this holds what the world reads and writes now:
// the checkpoint request an action sets, whether a save or a load is in
// progress with its step counter (the behaviour layer holds trigger zones and
// action motion back during the first steps), and the order of the save
// file's blocks that exist so far.
//
// Checkpoints: until the save screens and the file header exist, an action's
// checkpoint request is served by writing the blocks that exist, without a
// header, to the next free "save\checkpointNNNN.sav" (0000..0999; the last
// is overwritten once all exist); LoadLastCheckpoint reads the newest one
// back into the running world.
#pragma once

#include <cstdint>
#include <cstdio>

namespace savecheck {
class Walk;
}

class CSaveMgr {
  public:
    virtual ~CSaveMgr() = default;

    static constexpr uint32_t MAX_CHECKPOINTS = 1000;

    // The blocks of a save file in the file's order, as far as their owners
    // exist: the engine's object table, the engine-object layer, the game
    // frame (the music playing and the far plane), the items,
    // the weapon manager, the player, the camera, the post-processing, the
    // characters, the environment settings, the mouse state (the view's yaw
    // and pitch; buttons written as 0), then the difficulty, the time speed
    // and four drawing switches. The byte counters restart before each
    // block. A null stream does nothing.
    void WriteBlocks(std::FILE* f);
    // First the load's reset of the actors (weapon put away, character
    // events and characters gone, laser beams off, weapon slots emptied,
    // items removed, effects ended), then the blocks. A block that ends
    // early ends the load with the console line "Load: the <block> block
    // ends early" and false.
    bool ReadBlocks(std::FILE* f);
    // Walks every block of the stream, changing nothing: false, with the
    // console line "Load: <file>: the <block> block <why>", at the first
    // block that ends early or holds a value no game can hold (no number, a
    // position beyond the world's reach).
    bool CheckBlocks(std::FILE* f, const char* fileName);
    // One block by its name in the file ("object", "engine-object",
    // "game-frame", "item", "weapon", "player", "camera", "post-processing",
    // "character", "environment", "mouse", "settings"), written, walked or read as the
    // whole file's loops do it; false for a name that is none, and for a
    // read that ends early. For tools and fuzzing of a single block.
    static bool WriteBlock(const char* name, std::FILE* f);
    static bool CheckBlock(const char* name, savecheck::Walk& w);
    static bool ReadBlock(const char* name, std::FILE* f);

    // World open and close: requests and the load-pending state cleared.
    void ResetWorld();
    void CloseWorld();
    // Per game frame while the world runs: a requested checkpoint is
    // written, a requested load is made, and the seconds since a load count
    // from the fourth frame after it.
    void Update();
    // Writes the next checkpoint file now, whole or not at all (through
    // "<name>.new"); false, with a line naming the file and the reason, when
    // it cannot be written.
    bool SaveCheckpoint();
    // Reads the newest checkpoint file into the running world ("No
    // checkpoints to load!" when there is none; nothing while the menu is
    // open), then UpdateModels and UpdateBezier are switched on. The file is
    // checked whole (CheckBlocks) before anything is reset; a refused one
    // changes nothing.
    bool LoadLastCheckpoint();
    // The player's load key, or fire after his death: the last checkpoint
    // is loaded at the next game frame (requests are counted).
    void AskLoadLastCheckpoint() {
        ++m_dwCheckpointLoads;
        m_bLoadRequest = 1;
    }
    uint32_t m_dwCheckpointLoads = 0;
    uint8_t m_bLoadRequest = 0;
    // The checkpoint file of a number, "save\checkpointNNNN.sav".
    static void CheckpointPath(uint32_t number, char* out, size_t room);
    // The quick-save key (counted until the save games exist).
    void QuickSave() { ++m_dwQuickSaves; }
    uint32_t m_dwQuickSaves = 0;
    // A save game was loaded into the running world (on until the world
    // closes), the seconds since and the game frames since.
    bool m_bJustLoaded = false;
    float m_fSecondsSinceLoad = 1e9f;
    uint32_t m_dwFramesSinceLoad = 0;

    uint8_t m_bCheckpointRequest = 0; // an action asked for a checkpoint save
    uint8_t m_bBusy = 0;              // a save or a load is in progress
    uint32_t m_dwStep = 0;            // its step counter
    // Game frames counted by the game frame (restarted with each world).
    uint32_t m_dwFrameCounter = 0;
    // After a load the game waits for the continue command (the save games'
    // issue sets it); its step and its black screen with the prompt.
    bool m_bWaitForContinue = false;
    void UpdateWaitForContinue() {}
    void RenderWaitForContinue() {}
};

extern CSaveMgr g_SaveMgr;
