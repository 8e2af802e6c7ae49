// The script variables and the level scripts, `GameAI` (global g_GameAI).
//
// The variables are the program's one blackboard: named flags, counters and
// integers that object actions, level scripts, cut-scenes, the HUD, the music
// director, the player and the game frame set and test by name. Records are
// made on first use (or by a script's declaration), newest first, and live
// until `FreeVariables`; a world change only clears their values. Names are
// compared whole and without regard to case, and a name longer than 63
// characters stands for its first 63, in the records and in every lookup.
// Lookups go through a cache of the first 256 names found, so that the
// per-frame queries (the music director, the world's gates) cost a hash probe
// and allocate nothing.
//
// The level scripts ("scripts\ai\*.txt", game/scripts/LevelScript.h) are read
// once at start-up into world blocks; the block of the running world is
// selected at world start. From the level start on (`m_bEnabled`, until the
// next world open) Update runs the block's rules once a frame, newest first:
// a rule's links are tested in line order, a failing condition ends it, a
// command link runs its command. Hits on named objects live for one update.
// What the rules do outside the blackboard goes through `ScriptReach`, the
// game's managers unless a test puts recording ones in its place.
//
// Failure policy: nothing here fails aloud. A missing variable tests as not
// set and is made by a set; an unreadable script folder or file leaves the
// worlds without blocks; a rule naming a missing object or character logs a
// console line and runs on. The changes are logged by the console variables
// `Debug` (console lines) and `RaportVariables` ("!variables.txt").
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>

#include "game/scripts/LevelScript.h"
#include "platform/math/Types.h"

struct ObjectRecord;
struct strpostac;
struct FxInstance;
struct orientation;

// The launcher's rocket of the scripts and the harbour's cannon:
// "rakieta_pocisk" at `from` turned to `o`, flying along its forward axis at
// `speed` with "glauncher"'s description (null when there is none). Null,
// with the console line "rakieta nie dodana!", when no effect came.
FxInstance* LaunchScriptRocket(const math::Vec3& from, const orientation& o, float speed);

// One variable. The name keeps at most 63 characters.
struct strzmienne {
    enum Type : uint32_t { BOOL = 0, COUNTER = 1, INT = 2 };
    char szName[64] = {};
    uint32_t dwType = BOOL;
    uint8_t bSet = 0;
    float fCounter = 0; // seconds, advanced by the script update
    int32_t iValue = 0;
    ObjectRecord* pSetter = nullptr;   // the object action that set it last, null for none
    ObjectRecord* pUnsetter = nullptr; // and the one that unset it last
    uint32_t dwKey = 0;                // hash of the case-folded name
};

// What the rules reach beyond the blackboard and the character table.
struct ScriptReach {
    ObjectRecord* (*FindObject)(const char* name);
    math::Vec3 (*CameraPosition)();
    int32_t (*LevelFrame)();
    bool (*CountersPaused)();
    void (*Precache)(const char* file, int kind);
    void (*SetAnimation)(ObjectRecord* object, const char* animation, bool loop);
    void (*SetFaza)(strpostac* character, const char* phase);
    void (*Kill)(strpostac* character);  // no killer
    void (*PlayMusic)(const char* file); // null stops
    void (*PlaySound)(const char* file);
    void (*AmbientSound)(const char* file, float volume);
    void (*StopDialogues)(strpostac* character);
    void (*FireAction)(const char* object);
    void (*TieObject)(ObjectRecord* object, const char* target, const char* socket);
    void (*KillObject)(ObjectRecord* object);
    void (*StartScene)(const char* scene);
    void (*EndSequence)(const char* world);
    // A rocket from `from` along the unit `direction`, flying `seconds`.
    void (*LaunchRocket)(const math::Vec3& from, const math::Vec3& direction, float speed, float seconds);
};

class GameAI {
  public:
    // The objects' flags word while deactivated: hidden and inert.
    static constexpr uint32_t DEACTIVATED_FLAGS = 128;
    static constexpr float KILL_EM_ALL_RANGE = 3000.0f;
    // Object actions reach the rules by name from this level frame on.
    static constexpr int32_t ACTIONS_BY_NAME_FRAME = 12;
    static constexpr uint32_t MAX_BY_NAME_DEPTH = 16; // rules running rules by name
    static constexpr int32_t RULES_FRAME = 150;
    static constexpr int PRECACHE_SOUND = 8;

    static constexpr uint32_t CACHE_SIZE = 256;
    static constexpr uint32_t MAX_HITS = 32;

    GameAI();
    virtual ~GameAI() = default;
    GameAI(const GameAI&) = delete;
    GameAI& operator=(const GameAI&) = delete;

    // The variable of that name, the newest of its records; null for a null
    // or empty name or none.
    strzmienne* FindVariable(const char* name);
    // False for a null or empty name or a missing variable; the setter
    // receives the stored one when the variable exists.
    bool IsSet(const char* name, ObjectRecord** setter = nullptr);
    bool TestVariable(const char* name) { return IsSet(name); }
    // Nothing for a null or empty name or one starting with a blank; a
    // missing variable is made (a bool, set or clear). "Crouch" is no
    // variable: setting it crouches the player.
    void SetVariable(const char* name, ObjectRecord* setter);
    void UnsetVariable(const char* name, ObjectRecord* setter);
    // A new record of that type, clear, put before any older one of its name.
    strzmienne* CreateVariable(const char* name, strzmienne::Type type);

    // World close: every value, setter and the hits cleared, the records kept,
    // the cache emptied.
    void ResetVariables();
    // Before a save-game load: every record deleted.
    void FreeVariables();
    // The values cleared as ResetVariables does, the cache kept.
    void ClearVariableValues();
    uint32_t VariableCount() const { return uint32_t(m_Variables.size()); }
    const std::deque<strzmienne>& Variables() const { return m_Variables; } // oldest first
    uint32_t CacheCount() const { return m_dwCacheCount; }

    // A hit on the named object for the scripts' hit tests; the 33rd name
    // before the list is emptied is dropped.
    void RegisterHit(const char* objectName);
    bool WasHit(const char* objectName) const;
    uint32_t HitCount() const;
    void ClearHits();

    // Every rule of the current block of that name, whatever its editor,
    // once or executed state (from level frame 12 on).
    void RunActionByName(const char* name);
    // A rule's links in order: false when a condition fails, true when the
    // rule got to its end or started a world.
    bool RunAction(strakcje* rule);
    // World open: the rules' music and sounds preloaded, repeated rule names
    // reported, the rules off until the level start.
    void Init();
    // The frame's rules (gated by the enabled flag, a current block and the
    // level frame); the hits are emptied after them.
    void Update(float frameTime);
    // Whether a rule of the current block waits for that character's death.
    bool IsDeathWatched(const char* character) const;
    // A world object hidden and made inert, its flags word kept in the record
    // (and so in saves) until Activate gives it back.
    void Deactivate(const char* object);
    void Activate(const char* object);
    void LaunchRocket(const char* source, const char* target, float speed);
    // Every living character within KILL_EM_ALL_RANGE of the player killed;
    // every character still in play marked for removal. The player's own
    // description is never touched.
    void KillEmAll();
    void DeleteEmAll();
    // The save block: every variable, then the executed mark of each named
    // once-rule of the current block. Load takes the block whole or not at
    // all: false (nothing changed) for a block cut short, a variable record
    // of an unknown type, an unended name or a counter that is no number,
    // or a rule name longer than 63 characters.
    void Save(std::FILE* f) const;
    bool Load(std::FILE* f);

    // The game's managers as the rules' reach (the constructor's choice).
    void InstallGameReach();
    ScriptReach m_Reach;

    // Start-up: every variable and block dropped, then every
    // "scripts\ai\*.txt" read (names starting with "." and directories
    // skipped, in name order).
    void ReloadScripts();
    // World start: the block of the world being started becomes the current
    // one (null when there is none), and its world name, titles, winter flag
    // and light power multiplier are taken over; equal once-rule names of a
    // block are reported.
    void SelectWorld();
    // The newest block of that world file, or null.
    strai* FindBlock(const char* worldFile);
    const strai* CurrentBlock() const { return m_pCurrent; }
    // A flag of the current block (false without one): what the renderer,
    // the automap, the weapons and the player ask of the level.
    bool BlockFlag(uint8_t strai::*flag) const { return m_pCurrent && m_pCurrent->*flag; }
    // A new, empty world block (the reader's "level" line).
    strai* AddBlock(const char* worldFile);
    uint32_t BlockCount() const { return uint32_t(m_Blocks.size()); }
    const std::deque<strai>& Blocks() const { return m_Blocks; } // oldest first

    uint8_t m_bBlyskiPostaci = 0; // the scripts' "blyski_postaci"; nothing reads it
    uint8_t m_bWinter = 0;        // the current block's winter flag
    uint8_t m_bEnabled = 0;       // the scripts run (level frame 201 until the next world open)
    float m_fFrameTime = 0;       // of the last update

  private:
    // A name case-folded and cut to 63 characters, with its hash.
    struct Key {
        char text[64];
        uint32_t hash;
        explicit Key(const char* name);
    };
    struct CacheEntry {
        strzmienne* pVariable;
        char szName[64]; // case-folded
    };
    static constexpr uint32_t INDEX_SIZE = 2 * CACHE_SIZE;
    static constexpr uint16_t EMPTY_SLOT = 0xffff;

    strzmienne* Find(const Key& key);
    uint32_t Probe(const Key& key) const; // the index slot holding the key or the empty one ending its run
    void Cache(const Key& key, strzmienne* variable);
    void ClearCache();
    void Change(const char* name, ObjectRecord* setter, bool set);
    void Report(const char* name, ObjectRecord* setter, bool set);
    enum class Test : uint8_t { Fail, Pass, Command };
    Test TestLink(const strakcje& link);
    void RunCommand(const strakcje& link);
    void SetAnim(const strakcje& link);
    void AddToInt(const strakcje& link, int32_t sign);
    void ReportEqualOnceRules(const strai& block) const;

    // Oldest first; the lookups walk from the back. A deque keeps every
    // record where it is, so the cache's pointers hold until FreeVariables.
    std::deque<strzmienne> m_Variables;
    CacheEntry m_Cache[CACHE_SIZE];
    uint16_t m_CacheIndex[INDEX_SIZE]; // open addressing over m_Cache by the key's hash
    uint32_t m_dwCacheCount = 0;

    char m_Hits[MAX_HITS][64] = {};

    std::deque<strai> m_Blocks; // oldest first; the newest of a world wins
    strai* m_pCurrent = nullptr;
    uint32_t m_dwByNameDepth = 0;
};

extern GameAI g_GameAI;
