// Saved games, `CSaveMgr` (global g_SaveMgr): named saves, the quick save and
// numbered checkpoints, written as "save\<name>.sav" (game/save/SaveFile.h
// holds the file's layout), and the load with its wait for the continue
// command.
//
// The manager owns the header and the order of the blocks; each block's
// content belongs to its owner (the block table, SaveBlocks.cpp). A save is
// composed whole in memory, each block in a memory stream of its own, and
// replaces the file whole or not at all (os::AtomicFile). A load reads the
// file whole and checks its framing, its CRC and every block's walk before
// anything is reset; a file refused then changes nothing (">S14" and a
// console line naming the part and the byte). Once the game is reset each
// block is read from its own frame: a reader that overruns, leaves bytes or
// refuses a value abandons the load, and the world is closed as at a start
// without one, which opens the start menu.
//
// A quick save and a checkpoint read the back buffer once: the frame is
// presented again with the saving line while the work runs, and its
// 640 x 480 copy is written beside the save ("save\<name>.bmp", replaced
// whole) once the save itself was written. A failed picture is logged and
// leaves the save without one; a save without one removes an older picture
// of that name. The list of saves for the menu is SaveList.h's.
//
// After a load the first SETTLE_FRAMES game frames count as "a save or load
// in progress" for the world and the player (trigger zones, action motion and
// the use probe wait), and the game holds on a black screen until the
// continue command.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "game/save/SaveFile.h"
#include "game/save/SaveList.h"
#include "platform/image/Image.h"

class ETextMgr;
namespace savecheck {
class Walk;
}

// One block of the file: its name in messages, its writer, its reader (false:
// the value read is refused) and its check walk, run over the block's frame
// before anything is reset.
struct SaveBlockOwner {
    const char* name;
    void (*save)(std::FILE* f);
    bool (*load)(std::FILE* f);
    void (*check)(savecheck::Walk& w);
};

class CSaveMgr {
  public:
    virtual ~CSaveMgr() = default;

    static constexpr uint32_t VERSION = savefile::VERSION;
    static constexpr uint32_t MAX_CHECKPOINTS = 1000;
    static constexpr uint32_t SETTLE_FRAMES = 10;
    static constexpr uint32_t NAME_ROOM = 40;
    static constexpr float PROMPT_X = 512.0f, PROMPT_Y = 320.0f, PROMPT_SIZE = 24.0f;
    static constexpr int CONTINUE_COMMAND = 19;
    // The level frame the restart behind the black screen has passed once
    // its last stage runs: the player and the scripts past 150, the
    // characters from 200, the objects' actions and zones past 202.
    static constexpr int32_t LAST_RESTART_FRAME = 203;

    // The game's blocks 6-25 in the file's order.
    static std::span<const SaveBlockOwner> DefaultBlocks();
    // Test seam: the owners the file is written with and read by.
    std::span<const SaveBlockOwner> m_Blocks = DefaultBlocks();
    // Test seam: fills the header's time (null: the local time).
    void (*m_pfnTime)(uint8_t out[savefile::TIME_BYTES]) = nullptr;

    // One block by its name, written, walked or read as the file does it;
    // false for a name that is none and for a read that is refused or ends
    // early. For tools and fuzzing of a single block.
    static bool WriteBlock(const char* name, std::FILE* f);
    static bool CheckBlock(const char* name, savecheck::Walk& w);
    static bool ReadBlock(const char* name, std::FILE* f);

    // The whole file for the running game (header, framed blocks, CRC).
    std::vector<uint8_t> Compose(bool quick, const char* title);
    // Checks a file read whole: framing, CRC, each block's walk. False, with
    // ">S14" and a console line naming the part and the byte, when refused.
    bool CheckFile(const uint8_t* bytes, size_t size, const char* path, savefile::Layout* layout);
    // The load's reset and the blocks read, each from its own frame; false
    // when a reader refused (the caller abandons the load).
    bool ApplyFile(const uint8_t* bytes, const savefile::Layout& layout);
    // A file read whole, checked, then applied; a file refused by a reader
    // abandons the load. `path` names it in messages.
    bool LoadFile(const char* path, const std::vector<uint8_t>& bytes);

    // A save of the running game under that name ("save\<name>.sav"):
    // refused (">S16", ">S19", ">S20") while the game is over, while a
    // cinematic holds the camera and for a name that is not valid; true when
    // the file was written.
    bool Save(const char* name, bool quick, const char* title);
    // Loads "save\<name>.sav"; true when the game now holds it.
    bool Load(const char* name);
    // Whether "save\<name>.sav" would load: false with ">S13" for a missing
    // file, ">S14" for another version or a damaged file (the load's checks).
    bool CheckVersion(const char* name);
    // Rebuilds the list of saves (game/save/SaveList.h); returns its length.
    uint32_t BuildList();
    const std::vector<SaveListEntry>& List() const { return m_List; }
    void QuickSave();
    // Writes the next free checkpoint (0000..0999; 0999 again once all exist).
    bool SaveCheckpoint();
    bool LoadLastCheckpoint();
    // The player's load command, or fire after his death: the last
    // checkpoint is loaded at the next game frame (requests are counted).
    void AskLoadLastCheckpoint() {
        ++m_dwCheckpointLoads;
        m_bLoadRequest = 1;
    }
    // While waiting: the continue command ends the wait, its press consumed,
    // once the level frame has passed LAST_RESTART_FRAME. An earlier press
    // is left to the command manager as it is.
    bool UpdateWaitForContinue();
    void RenderWaitForContinue();
    // The wait's line: the texts of ">S15", ">G01" and ">K09" as one sentence.
    static void ContinuePrompt(const ETextMgr& texts, char* out, size_t room);
    // Per game frame while the world runs.
    void Update();
    void ResetWorld();
    void CloseWorld();
    // The first frames after a load: what the world and the player wait on.
    bool Settling() const { return m_bJustLoaded && m_dwFrameCounter < SETTLE_FRAMES; }

    // Letters, digits, '_' and '-', 1 to 39 characters.
    static bool ValidName(const char* name);
    static void PathOf(const char* name, char* out, size_t room);
    static void CheckpointName(uint32_t number, char* out, size_t room);

    bool m_bWaitForContinue = false;
    uint8_t m_bCheckpointRequest = 0; // an action asked for a checkpoint save
    char m_szPendingName[256] = {};
    bool m_bLoadingBlocks = false;
    bool m_bLoadInProgress = false;
    bool m_bSaving = false;
    // The load-pending flag: from a successful load until the world closes.
    bool m_bJustLoaded = false;
    float m_fSecondsSinceLoad = 1e9f;
    // Game frames, restarted with each world and by a load.
    uint32_t m_dwFrameCounter = 0;

    uint8_t m_bLoadRequest = 0;
    uint32_t m_dwCheckpointLoads = 0;
    uint32_t m_dwQuickSaves = 0;

    // The list of saves and the length of its longest name; `m_dwListBuilds`
    // counts the rebuilds, which leave pointers into the old list stale.
    std::vector<SaveListEntry> m_List;
    uint32_t m_dwLongestName = 0;
    uint32_t m_dwListBuilds = 0;
    // The last frame as read back before a quick save or checkpoint, and
    // the thumbnail made of it (THUMB_WIDTH x THUMB_HEIGHT; empty when the
    // read-back failed: the save is then written without a picture).
    image::Image m_Screen;
    image::Image m_Thumbnail;
    static constexpr uint32_t THUMB_WIDTH = 640, THUMB_HEIGHT = 480;
    static constexpr uint32_t WORK_TEXT_COLOR = 0xFFE0E080;
    static constexpr float WORK_TEXT_Y = 96.0f, WORK_TEXT_SIZE = 24.0f;
    // Reads the back buffer into m_Screen, draws it back with the text of
    // `key` centred below the middle and presents it, so the line shows
    // while the work is done. MakeThumbnail scales it and lets it go.
    void ShowWorkScreen(const char* key);
    void MakeThumbnail();

  private:
    bool Refused(const char* key, bool menuQuiet = true);
    // The thumbnail beside a save just written, replaced whole.
    void WriteThumbnail(const char* name);
    void Abandon();
};

extern CSaveMgr g_SaveMgr;

// "SaveGame <name>", "LoadGame <name>" and "SaveList" (prints the list).
void RegisterSaveConsoleRows();
