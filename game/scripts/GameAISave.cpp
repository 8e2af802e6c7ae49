// The script block of saved games, written field by field (little-endian):
//   variables, oldest record first: u8 1, name (64 bytes: its characters,
//     then zeros), type u32, counter f32, set u8, int value u32; then u8 0.
//   the current block's named once-rules: u8 1, name (u32 length, its
//     characters), executed u8; then u8 0.
// Oldest first, so that a load ends with the newest of two records of one
// name holding its own values.
#include <cmath>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "game/scripts/GameAI.h"

namespace {

constexpr uint32_t kNameBytes = 64;

struct SavedVariable {
    char name[kNameBytes];
    uint32_t type;
    float counter;
    uint8_t set;
    int32_t value;
};

struct SavedRule {
    char name[kNameBytes];
    uint8_t executed;
};

// Reads that say whether the bytes were there.
class BlockReader {
  public:
    explicit BlockReader(std::FILE* f) : m_f(f) {}
    bool Bytes(void* p, size_t n) { return n == 0 || std::fread(p, 1, n, m_f) == n; }
    bool Byte(uint8_t* b) { return Bytes(b, 1); }
    bool U32(uint32_t* v) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool F32(float* v) {
        uint32_t bits;
        if (!U32(&bits)) return false;
        std::memcpy(v, &bits, 4);
        return true;
    }

  private:
    std::FILE* m_f;
};

bool ReadVariable(BlockReader& r, SavedVariable* v) {
    uint32_t value = 0;
    if (!r.Bytes(v->name, kNameBytes) || !r.U32(&v->type) || !r.F32(&v->counter) || !r.Byte(&v->set) ||
        !r.U32(&value))
        return false;
    v->value = int32_t(value);
    return std::memchr(v->name, 0, kNameBytes) && v->type <= strzmienne::INT && std::isfinite(v->counter);
}

bool ReadRule(BlockReader& r, SavedRule* rule) {
    uint32_t length = 0;
    if (!r.U32(&length) || length >= kNameBytes || !r.Bytes(rule->name, length)) return false;
    rule->name[length] = 0;
    return r.Byte(&rule->executed);
}

// Records while their leading byte is not 0; false when one is refused or
// the block ends first.
template <class Record, class Read> bool ReadRecords(BlockReader& r, std::vector<Record>* out, Read read) {
    for (;;) {
        uint8_t more = 0;
        if (!r.Byte(&more)) return false;
        if (!more) return true;
        Record& record = out->emplace_back();
        if (!read(r, &record)) return false;
    }
}

} // namespace

void GameAI::Save(std::FILE* f) const {
    for (const strzmienne& v : m_Variables) {
        char name[kNameBytes] = {};
        std::memcpy(name, v.szName, std::strlen(v.szName));
        FileWriteBool(f, true);
        FileWriteBytes(f, name, kNameBytes);
        FileWrite32(f, v.dwType);
        FileWrite32(f, v.fCounter);
        FileWriteBool(f, v.bSet != 0);
        FileWrite32(f, v.iValue);
    }
    FileWriteBool(f, false);
    for (const strakcje* rule = m_pCurrent ? m_pCurrent->pRules : nullptr; rule; rule = rule->pNextRule) {
        if (!rule->bOnce || !rule->szName[0]) continue;
        const uint32_t length = uint32_t(std::strlen(rule->szName));
        FileWriteBool(f, true);
        FileWrite32(f, length);
        FileWriteBytes(f, rule->szName, length);
        FileWriteBool(f, rule->bExecuted != 0);
    }
    FileWriteBool(f, false);
}

bool GameAI::Load(std::FILE* f) {
    BlockReader r(f);
    std::vector<SavedVariable> variables;
    std::vector<SavedRule> rules;
    if (!ReadRecords(r, &variables, ReadVariable) || !ReadRecords(r, &rules, ReadRule)) return false;

    for (const SavedVariable& saved : variables) {
        if (!saved.name[0]) continue; // no name to find it by
        strzmienne* v = FindVariable(saved.name);
        if (!v) v = CreateVariable(saved.name, strzmienne::Type(saved.type));
        v->dwType = saved.type;
        v->fCounter = saved.counter;
        v->bSet = saved.set != 0;
        v->iValue = saved.value;
    }
    for (const SavedRule& saved : rules) {
        g_Console.Print3("Oznaczam akcje ", saved.name,
                         saved.executed ? " jako executed." : " jako NIE executed");
        for (strakcje* rule = m_pCurrent ? m_pCurrent->pRules : nullptr; rule; rule = rule->pNextRule)
            if (rule->bOnce && StrCmpNoCase(rule->szName, saved.name) == 0)
                rule->bExecuted = saved.executed != 0;
    }
    return true;
}
