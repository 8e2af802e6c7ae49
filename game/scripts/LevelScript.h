// The level scripts' records as read from "scripts\ai\*.txt": a world block
// (`strai`) per "level" line with the world's settings and its rules, and each
// rule a chain of links (`strakcje`), one per line: the head carries the
// rule's name and flags, every further link one condition or command.
//
// The text format, line by line: the first word is the keyword (case
// ignored), the rest of the line its argument; lines of another first word
// are ignored. Declarations make variables at once (game/scripts/GameAI.h),
// world keywords act on the latest "level" block, conditions and commands on
// the latest rule of that block; before any "level" (or rule) they are
// ignored. A line keeps at most 510 characters; the rest of a longer one is
// dropped.
#pragma once

#include <cstdint>
#include <deque>

class GameAI;

// Which item a rule link's line holds. Synonymous keywords give one item.
enum class AiItem : uint8_t {
    None, // a rule's head link
    // Conditions.
    If,
    IfNot,
    IfDead,
    IfHit,
    IfMeshNearer,
    IfMeshFarther,
    IfPlayerNearer,
    IfPlayerFarther,
    IfIntGreater,
    IfIntLess,
    IfCounterGreater,
    IfCounterLess,
    IfActionHostile,
    IfSeenByHostile,
    IfPlayerSeenBy,
    IfPlayerHas,
    IfPostrzal,
    IfAction,
    IfHostileNearer,
    IfAlive,
    IfWeaponDrawn,
    IfWeaponHidden,
    IfLostPrimaryWeapon,
    IfObjectiveCompleted,
    IfObjectiveNotCompleted,
    IfIsPrimaryObjective,
    IfIsNotPrimaryObjective,
    IfIsSecondaryObjective,
    IfIsNotSecondaryObjective,
    // Commands.
    Set,
    Unset,
    Inc,
    Dec,
    Deactivate,
    Activate,
    Rocket,
    SetAnim,
    SetAnimLoop,
    SetFaza,
    Music,
    Sound,
    AmbientSound,
    Print,
    KillEmAll,
    DeleteEmAll,
    StopDialogue,
    ObjectAction,
    AttachObject,
    KillObject,
    KillCharacter,
    Cutscene,
    StartLevel,
    AddPrimaryObjective,
    AddSecondaryObjective,
    AddHint,
    CompleteObjective,
    RemoveObjective,
    Subtitle0,
    Subtitle1,
    SetCorpseDisappearTime,
    SetAllFaza,
    HostileAttack,
    TnijItems,
    Outro,
    Zdrowie,
};

// One link of a rule. Of the slots, a link fills those of its own item:
//   szText   the variable, object, character, file or text (set_anim: the
//            animation, set_faza: the character; rocket and attach_object:
//            the first object)
//   szWord   set_anim's object, set_faza's phase, the second object of
//            rocket and attach_object
//   szWord2  attach_object's socket
//   fValue / iValue  a distance, seconds, int value, amount or speed
struct strakcje {
    char szName[64] = {}; // the rule's name, on its head link only
    uint8_t bEditor = 0;  // run only by name
    uint8_t bOnce = 0;    // "action_once"
    uint8_t bExecuted = 0;
    AiItem item = AiItem::None; // the item the line holds: what of the slots is present
    uint8_t bValue = 0;         // a number was written (inc and dec's optional amount)
    char szText[256] = {};
    char szWord[64] = {};
    char szWord2[64] = {};
    float fValue = 0;
    int32_t iValue = 0;
    strakcje* pNext = nullptr;     // the rule's next link, in the order of the lines
    strakcje* pNextRule = nullptr; // on a head: the block's next older rule
};

// One world's block.
struct strai {
    char szName[128] = {}; // the world file, the block's key
    char szLoadingScreen[128] = "misc\\loading\\loading1.bmp";
    uint8_t bExIntro = 0;
    char szLevelD[128] = {}; // display name
    char szMusic[128] = {};
    char szLensFlare[128] = {};
    char szWyswietlaczStrzelania[64] = {}; // the shooting display's text
    uint8_t bNoClip = 0;
    uint8_t bNoStats = 0;
    uint8_t bClearWeapons = 0;
    uint8_t bHighAutoMap = 0;
    float fMnoznikWidzeniaPostaci = 1.0f; // characters' sight multiplier
    uint8_t bPoglos = 0;                  // reverb
    uint8_t bNoWaterSpecular = 0;
    char szMap[128] = {};
    float fLightPowerMultiplier = 1.0f;
    uint8_t bWinter = 0;
    uint8_t bRain = 0;
    strakcje* pRules = nullptr; // head links, newest first
    std::deque<strakcje> links; // owns every link of the block
};

// Reads level scripts into a GameAI: its variables and world blocks.
class LevelScriptReader {
  public:
    static constexpr int LINE_LENGTH = 510;

    explicit LevelScriptReader(GameAI& ai) : m_ai(ai) {}
    // Every line of the file (the data path of a script); a file that cannot
    // be opened adds nothing.
    void ReadFile(const char* fileName);
    // One line as read: tabs turned, labels replaced, trailing blanks cut.
    void ParseLine(const char* line);

    // What the keyword handlers act on.
    GameAI& m_ai;
    strai* m_pBlock = nullptr;
    strakcje* m_pRule = nullptr; // the latest rule of the block
    strakcje* m_pLast = nullptr; // its last link
};
