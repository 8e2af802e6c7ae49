// The ambient chatter, `CChatter` (global Chatter): two idle characters near
// the player talking with generic voice lines. Its conversations are not
// built yet; the characters it is told are gone are counted, the last kept.
#pragma once

#include <cstdint>

struct strpostac;

class CChatter {
  public:
    virtual ~CChatter() = default;

    // Ends the conversation when the character is one of its two.
    void OnCharacterRemoved(const strpostac* character) {
        m_pLastRemoved = character;
        ++m_dwRemovals;
    }
    const strpostac* m_pLastRemoved = nullptr;
    uint32_t m_dwRemovals = 0;
    // The game frame's calls; the module's own issue fills them.
    void Init() {}
    void Close() {}
    void Update() {}
};

extern CChatter Chatter;
