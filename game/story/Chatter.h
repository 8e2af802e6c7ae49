// The ambient chatter, `CChatter` (global Chatter): two idle characters near
// the player talk to each other with generic voice lines, without a script.
// At most one conversation exists at a time; the game frame drives it.
//
// Lifetimes: Init at each world open zeroes it; StopSound at the world's
// close stops the voice. The two characters are the character manager's
// records: a character that dies or is deleted is reported (OnCharacterRemoved)
// before its slot is freed, so a conversation never keeps a freed slot.
// Failure policy: a voice that cannot be loaded plays nothing and the next
// line follows; a speaker gone ends the conversation.
#pragma once

#include <cstddef>
#include <cstdint>

struct strpostac;
struct strSound;

class CChatter {
  public:
    static constexpr float NEAREST = 10.0f;    // to the player, at least
    static constexpr float FARTHEST = 2000.0f; // to the player, at most
    static constexpr float PAIR = 800.0f;      // between the two, at most
    static constexpr float MOUTH = 114.0f;     // the voice above the position
    static constexpr float RANGE = 5000.0f;
    static constexpr uint32_t LINES = 20;

    virtual ~CChatter() = default;

    void Init();
    void StopSound();
    void Start(strpostac* first, strpostac* second);
    void NextLine();
    void Update();
    void Drive();
    void OnCharacterRemoved(const strpostac* character);

    // In use and none of the busy states set: free to chat.
    static bool Eligible(const strpostac& p);
    // The voice file of a line (0..19) with its letter.
    static void VoiceFile(uint32_t line, char letter, char* out, size_t room);

    bool m_bActive = false;
    uint32_t m_dwLine = 0;
    strpostac* m_pFirst = nullptr;
    strpostac* m_pSecond = nullptr;
    uint32_t m_dwSpeaker = 0; // 0 the first speaks, 1 the second
    strSound* m_pSound = nullptr;
    bool m_bSwitchedOff = false; // ZT_NO_CHATTER, read at each world's open

  private:
    void End();
    // Still fit to go on talking.
    bool CanGoOn() const;
    strpostac* Speaker() const { return m_dwSpeaker ? m_pSecond : m_pFirst; }
};

extern CChatter Chatter;
