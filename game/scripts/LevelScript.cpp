/*
 * Reads level-script text files into a GameAI, one line at a time. The first word of each line is
 * looked up in two tables. Reader keywords go to handlers that declare variables, open a world
 * block, set its settings or start a rule. Item keywords append one link to the current rule's
 * chain. The reader's m_pBlock, m_pRule and m_pLast carry the state from line to line, so a
 * "level" line must come before world keywords, and a rule line before its items. All links live
 * in the block's deque, whose emplace_back keeps earlier links at their addresses, so the pNext
 * and pNextRule pointers between them stay valid.
 */
#include "game/scripts/LevelScript.h"

#include <cstdio>
#include <cstring>

#include "app/FileHelpers.h"
#include "app/TextMgr.h"
#include "game/scripts/GameAI.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"

namespace {

// How a condition's or command's argument fills the link's slots.
enum class Arg : uint8_t {
    None,       // nothing
    Text,       // the argument: szText
    Value,      // a number: fValue, iValue
    ValueText,  // word 1 a number, the rest szText
    WordText,   // word 1 szWord, the rest szText
    AmountText, // as ValueText when there are two words or more; else amount 1 and the argument szText
    ThreeWords, // words 1-3: szText, szWord, szWord2 (a number too: fValue, iValue)
};

// One item keyword with its item and its argument layout; several keywords can give one item.
struct ItemKeyword {
    const char* name;
    AiItem item;
    Arg arg;
};

using I = AiItem;
// Searched from the top: the first entry that IsKeyword accepts for the line is used.
const ItemKeyword kItems[] = {
    {"if", I::If, Arg::Text},
    {"if_set", I::If, Arg::Text},
    {"ifnot", I::IfNot, Arg::Text},
    {"if_not", I::IfNot, Arg::Text},
    {"if_not_set", I::IfNot, Arg::Text},
    {"ifdead", I::IfDead, Arg::Text},
    {"if_dead", I::IfDead, Arg::Text},
    {"if_hit", I::IfHit, Arg::Text},
    {"ifmeshblizejniz", I::IfMeshNearer, Arg::ValueText},
    {"if_mesh_blizej_niz", I::IfMeshNearer, Arg::ValueText},
    {"ifmeshdalejniz", I::IfMeshFarther, Arg::ValueText},
    {"if_mesh_dalej_niz", I::IfMeshFarther, Arg::ValueText},
    {"ifgraczblizejniz", I::IfPlayerNearer, Arg::ValueText},
    {"if_gracz_blizej_niz", I::IfPlayerNearer, Arg::ValueText},
    {"ifgraczdalejniz", I::IfPlayerFarther, Arg::ValueText},
    {"if_gracz_dalej_niz", I::IfPlayerFarther, Arg::ValueText},
    {"if_int_greater", I::IfIntGreater, Arg::ValueText},
    {"if_int_less", I::IfIntLess, Arg::ValueText},
    {"iflicznikwiekszyniz", I::IfCounterGreater, Arg::ValueText},
    {"if_licznik_wiekszy_niz", I::IfCounterGreater, Arg::ValueText},
    {"if_counter_greater", I::IfCounterGreater, Arg::ValueText},
    {"iflicznikmniejszyniz", I::IfCounterLess, Arg::ValueText},
    {"if_licznik_mniejszy_niz", I::IfCounterLess, Arg::ValueText},
    {"if_counter_less", I::IfCounterLess, Arg::ValueText},
    {"ifactionhostile", I::IfActionHostile, Arg::None},
    {"if_action_hostile", I::IfActionHostile, Arg::None},
    {"ifseenbyhostile", I::IfSeenByHostile, Arg::None},
    {"if_seen_by_hostile", I::IfSeenByHostile, Arg::None},
    {"ifplayerseenby", I::IfPlayerSeenBy, Arg::Text},
    {"if_player_seen_by", I::IfPlayerSeenBy, Arg::Text},
    {"ifplayerhas", I::IfPlayerHas, Arg::Text},
    {"if_player_has", I::IfPlayerHas, Arg::Text},
    {"if_postrzal", I::IfPostrzal, Arg::Text},
    {"ifaction", I::IfAction, Arg::Text},
    {"if_action", I::IfAction, Arg::Text},
    {"ifhostileblizejniz", I::IfHostileNearer, Arg::Value},
    {"if_hostile_blizej_niz", I::IfHostileNearer, Arg::Value},
    {"ifalive", I::IfAlive, Arg::Text},
    {"if_alive", I::IfAlive, Arg::Text},
    {"ifweapondrawn", I::IfWeaponDrawn, Arg::Text},
    {"if_weapon_drawn", I::IfWeaponDrawn, Arg::Text},
    {"ifweaponhidden", I::IfWeaponHidden, Arg::Text},
    {"if_weapon_hidden", I::IfWeaponHidden, Arg::Text},
    {"if_lost_primary_weapon", I::IfLostPrimaryWeapon, Arg::Text},
    {"iflostprimaryweapon", I::IfLostPrimaryWeapon, Arg::Text},
    {"if_objective_completed", I::IfObjectiveCompleted, Arg::Text},
    {"if_objective_not_completed", I::IfObjectiveNotCompleted, Arg::Text},
    {"if_is_primary_objective", I::IfIsPrimaryObjective, Arg::Text},
    {"if_is_not_primary_objective", I::IfIsNotPrimaryObjective, Arg::Text},
    {"if_is_secondary_objective", I::IfIsSecondaryObjective, Arg::Text},
    {"if_is_not_secondary_objective", I::IfIsNotSecondaryObjective, Arg::Text},
    {"set", I::Set, Arg::Text},
    {"unset", I::Unset, Arg::Text},
    {"inc", I::Inc, Arg::AmountText},
    {"dec", I::Dec, Arg::AmountText},
    {"deactivate", I::Deactivate, Arg::Text},
    {"activate", I::Activate, Arg::Text},
    {"rocket", I::Rocket, Arg::ThreeWords},
    {"set_anim", I::SetAnim, Arg::WordText},
    {"set_anim_loop", I::SetAnimLoop, Arg::WordText},
    {"setfaza", I::SetFaza, Arg::WordText},
    {"set_faza", I::SetFaza, Arg::WordText},
    {"music", I::Music, Arg::Text},
    {"sound", I::Sound, Arg::Text},
    {"ambient_sound", I::AmbientSound, Arg::Text},
    {"print", I::Print, Arg::Text},
    {"kill_em_all", I::KillEmAll, Arg::None},
    {"kill_them_all", I::KillEmAll, Arg::None},
    {"delete_em_all", I::DeleteEmAll, Arg::None},
    {"delete_them_all", I::DeleteEmAll, Arg::None},
    {"stop_dialogue", I::StopDialogue, Arg::Text},
    {"object_action", I::ObjectAction, Arg::Text},
    {"attach_object", I::AttachObject, Arg::ThreeWords},
    {"kill_object", I::KillObject, Arg::Text},
    {"kill_character", I::KillCharacter, Arg::Text},
    {"cutscene", I::Cutscene, Arg::Text},
    {"startlevel", I::StartLevel, Arg::Text},
    {"start_level", I::StartLevel, Arg::Text},
    {"start_world", I::StartLevel, Arg::Text},
    {"add_primary_objective", I::AddPrimaryObjective, Arg::Text},
    {"add_secondary_objective", I::AddSecondaryObjective, Arg::Text},
    {"add_hint", I::AddHint, Arg::Text},
    {"complete_objective", I::CompleteObjective, Arg::Text},
    {"remove_objective", I::RemoveObjective, Arg::Text},
    {"subtitle0", I::Subtitle0, Arg::Text},
    {"subtitle1", I::Subtitle1, Arg::Text},
    {"set_corpse_disappear_time", I::SetCorpseDisappearTime, Arg::Text},
    {"setallfaza", I::SetAllFaza, Arg::Text},
    {"set_all_faza", I::SetAllFaza, Arg::Text},
    {"hostileattack", I::HostileAttack, Arg::Text},
    {"hostile_attack", I::HostileAttack, Arg::Text},
    {"tnijitems", I::TnijItems, Arg::Text},
    {"tnij_items", I::TnijItems, Arg::Text},
    {"outro", I::Outro, Arg::Text},
    {"zdrowie", I::Zdrowie, Arg::Text},
};

// The float and int are read from the same word, and bValue records that a number was written at
// all.
void SetNumber(strakcje& link, const char* word) {
    link.fValue = os::ReadFloat(word);
    link.iValue = os::ReadInt(word);
    link.bValue = 1;
}

// Fills only the slots of the given layout and leaves the others as constructed.
void FillItem(strakcje& link, Arg arg, const char* argument) {
    switch (arg) {
    case Arg::None:
        break;
    case Arg::Text:
        CopyCut(link.szText, argument);
        break;
    case Arg::Value:
        SetNumber(link, argument);
        break;
    case Arg::AmountText:
        // With no second word, the amount defaults to 1 and bValue stays 0. So "inc kills" gives
        // iValue 1 and szText "kills", while "inc 3 kills" falls through and gives 3 and "kills".
        if (GetWord(argument, 1)[0] == 0) {
            link.iValue = 1;
            link.fValue = 1;
            CopyCut(link.szText, argument);
            break;
        }
        [[fallthrough]];
    case Arg::ValueText:
        SetNumber(link, GetWord(argument, 0));
        CopyCut(link.szText, GetArgument(argument));
        break;
    case Arg::WordText:
        CopyCut(link.szWord, GetWord(argument, 0));
        CopyCut(link.szText, GetArgument(argument));
        break;
    // Word 3 is kept as text and also read as a number. "rocket a b 5" gives szText "a", szWord
    // "b", szWord2 "5" and fValue 5, with bValue set even when word 3 is no number.
    case Arg::ThreeWords:
        CopyCut(link.szText, GetWord(argument, 0));
        CopyCut(link.szWord, GetWord(argument, 1));
        CopyCut(link.szWord2, GetWord(argument, 2));
        SetNumber(link, link.szWord2);
        break;
    }
}

// Declarations, world blocks and rules: keywords that act on the reader.
using Handler = void (*)(LevelScriptReader&, const char* argument);

// The member-pointer templates let one function serve each text, number or flag field of strai.
// Without a current block, each of them does nothing.
template <auto Field> void BlockText(LevelScriptReader& r, const char* a) {
    if (r.m_pBlock) CopyCut(r.m_pBlock->*Field, a);
}
template <auto Field> void BlockNumber(LevelScriptReader& r, const char* a) {
    if (r.m_pBlock) r.m_pBlock->*Field = os::ReadFloat(a);
}
template <auto Field> void BlockFlag(LevelScriptReader& r, const char*) {
    if (r.m_pBlock) r.m_pBlock->*Field = 1;
}

// A bool declared twice keeps its first record, unlike counters and ints.
void DeclareBool(LevelScriptReader& r, const char* a) {
    if (*a && !r.m_ai.FindVariable(a)) r.m_ai.CreateVariable(a, strzmienne::BOOL);
}
// Counters and ints always make a record: a later one shadows an earlier one.
void DeclareCounter(LevelScriptReader& r, const char* a) {
    if (*a) r.m_ai.CreateVariable(a, strzmienne::COUNTER);
}
void DeclareInt(LevelScriptReader& r, const char* a) {
    if (*a) r.m_ai.CreateVariable(a, strzmienne::INT);
}
// A GameAI-wide flag: it needs no block and applies whichever block is current.
void BlyskiPostaci(LevelScriptReader& r, const char*) {
    r.m_ai.m_bBlyskiPostaci = 1;
}

// Dropping the rule pointers makes items that follow the new "level" line, before any rule of
// their own, be ignored rather than join the previous block's rule.
void Level(LevelScriptReader& r, const char* a) {
    r.m_pBlock = r.m_ai.AddBlock(a);
    r.m_pRule = r.m_pLast = nullptr;
}

// The head link is pushed to the front of pRules, so rules end up newest first. m_pRule and
// m_pLast both point at the head, so the first item becomes head.pNext.
void StartRule(LevelScriptReader& r, const char* name, uint8_t once, uint8_t editor) {
    if (!r.m_pBlock) return;
    strakcje& head = r.m_pBlock->links.emplace_back();
    CopyCut(head.szName, name);
    head.bOnce = once;
    head.bEditor = editor;
    head.pNextRule = r.m_pBlock->pRules;
    r.m_pBlock->pRules = &head;
    r.m_pRule = r.m_pLast = &head;
}
void Action(LevelScriptReader& r, const char* a) {
    StartRule(r, a, 0, 0);
}
void ActionOnce(LevelScriptReader& r, const char* a) {
    StartRule(r, a, 1, 0);
}
void EditorAction(LevelScriptReader& r, const char* a) {
    StartRule(r, a, 0, 1);
}
// Marks the current rule as editor-only after it has started; with no current rule it does
// nothing.
void NaEdytor(LevelScriptReader& r, const char*) {
    if (r.m_pRule) r.m_pRule->bEditor = 1;
}

struct Keyword {
    const char* name;
    Handler handler;
};

// Checked before kItems, so a line matched here never becomes a rule item.
const Keyword kKeywords[] = {
    {"bool", DeclareBool},
    {"licznik", DeclareCounter},
    {"counter", DeclareCounter},
    {"int", DeclareInt},
    {"blyski_postaci", BlyskiPostaci},
    {"level", Level},
    {"level_d", BlockText<&strai::szLevelD>},
    {"loading_screen", BlockText<&strai::szLoadingScreen>},
    {"level_music", BlockText<&strai::szMusic>},
    {"lensflare", BlockText<&strai::szLensFlare>},
    {"map", BlockText<&strai::szMap>},
    {"wyswietlacz_strzelania", BlockText<&strai::szWyswietlaczStrzelania>},
    {"MnoznikWidzeniaPostaci", BlockNumber<&strai::fMnoznikWidzeniaPostaci>},
    {"Mnoznik_Widzenia_Postaci", BlockNumber<&strai::fMnoznikWidzeniaPostaci>},
    {"Light_Power_Multiplier", BlockNumber<&strai::fLightPowerMultiplier>},
    {"no_water_specular", BlockFlag<&strai::bNoWaterSpecular>},
    {"no_stats", BlockFlag<&strai::bNoStats>},
    {"no_clip", BlockFlag<&strai::bNoClip>},
    {"clear_weapons", BlockFlag<&strai::bClearWeapons>},
    {"High_Auto_Map", BlockFlag<&strai::bHighAutoMap>},
    {"ex_intro", BlockFlag<&strai::bExIntro>},
    {"poglos", BlockFlag<&strai::bPoglos>},
    {"winter", BlockFlag<&strai::bWinter>},
    {"rain", BlockFlag<&strai::bRain>},
    {"action", Action},
    {"action_once", ActionOnce},
    {"editor_action", EditorAction},
    {"na_edytor", NaEdytor},
};

// One line of at most LINE_LENGTH characters, the rest of a longer one
// dropped; tabs become blanks, labels are replaced and trailing blanks cut.
void ReadLevelScriptLine(std::FILE* f, char (&line)[LevelScriptReader::LINE_LENGTH + 1]) {
    // ReadLineRaw is given kLength + 1, one character more than is kept, so the raw buffer needs
    // kLength + 2.
    constexpr int kLength = LevelScriptReader::LINE_LENGTH;
    // One character more than is kept tells a longer line, whose rest is
    // then read past.
    char raw[kLength + 2];
    // A chunk longer than kLength means the line went on; the loop reads and drops chunks until
    // one fits, which is that line's end.
    ReadLineRaw(f, raw, kLength + 1);
    if (std::strlen(raw) > size_t(kLength)) {
        char rest[kLength + 2];
        do
            ReadLineRaw(f, rest, kLength + 1);
        while (std::strlen(rest) > size_t(kLength));
    }
    // At most kLength characters reach line.
    CopyCut(line, raw);
    for (char* c = line; *c; ++c)
        if (*c == '\t') *c = ' ';
    // Labels are replaced after the tabs are turned and before the trim, within the buffer's size,
    // so blanks that a replacement leaves at the end are cut too.
    g_TextMgr.ReplaceKeys(line, sizeof line);
    TrimRight(line);
}

} // namespace

// A line that is null, empty or starts with a blank is skipped, so indented lines never count.
void LevelScriptReader::ParseLine(const char* line) {
    if (!line || !*line || *line == ' ') return;
    // Out of the helpers' shared buffer before the words are taken from it.
    char argument[512];
    CopyCut(argument, GetArgument(line));

    // A match runs its handler with the argument copy and ends the line, even when the handler
    // ignores it for lack of a block.
    for (const Keyword& k : kKeywords) {
        if (!IsKeyword(line, k.name)) continue;
        k.handler(*this, argument);
        return;
    }
    for (const ItemKeyword& k : kItems) {
        if (!IsKeyword(line, k.name)) continue;
        // An item before any "level" or rule is dropped, and the line is not tried further.
        if (!m_pBlock || !m_pRule) return;
        strakcje& link = m_pBlock->links.emplace_back();
        link.item = k.item;
        FillItem(link, k.arg, argument);
        // Appending at m_pLast keeps the chain in the order of the lines.
        m_pLast->pNext = &link;
        m_pLast = &link;
        return;
    }
}

void LevelScriptReader::ReadFile(const char* fileName) {
    os::File file(os::OpenFile(fileName, "rb"));
    std::FILE* f = file.get();
    // An unopenable file leaves the reader's state and the GameAI untouched.
    if (!f) return;
    // Each file starts afresh: its world keywords and rule items need a
    // "level" and a rule of its own.
    m_pBlock = nullptr;
    m_pRule = m_pLast = nullptr;
    char line[LINE_LENGTH + 1];
    // Each line is read and parsed until MoreLines reports no more for this file.
    while (MoreLines(f, fileName)) {
        ReadLevelScriptLine(f, line);
        ParseLine(line);
    }
}
