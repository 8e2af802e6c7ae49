#include "game/story/Chatter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "app/Options.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"

CChatter Chatter;

namespace {

// The states that keep a character out of chatter: dead, the two movement
// flags, and what the character update, its phases and cover behaviour set
// while a character is busy with something scripted. The player's double
// stands where the world's scripts need the hero: it never chats.
using BusyTest = bool (*)(const strpostac&);
constexpr BusyTest kBusy[] = {
    [](const strpostac& p) { return p.bDead; },
    [](const strpostac& p) { return p.bWalkingPath != 0; },
    [](const strpostac& p) { return p.bRiding != 0; },
    [](const strpostac& p) { return p.bStick != 0; },
    [](const strpostac& p) { return p.hLadder != nullptr; },
    [](const strpostac& p) { return p.bTalking != 0; },
    [](const strpostac& p) { return p.bBezierMoving != 0; },
    [](const strpostac& p) { return p.bPartnerRun != 0; },
    [](const strpostac& p) { return p.bAlerted != 0; },
    [](const strpostac& p) { return p.bHanging != 0; },
    [](const strpostac& p) { return p.bSuspended != 0; },
    [](const strpostac& p) { return p.bRemoved != 0; },
    [](const strpostac& p) { return p.bFakeHero != 0; },
};

// Either of the HUD's wide-screen flags.
bool WideScreenOn() {
    return WideScreen || g_Panel.m_bSoftLetterbox;
}

bool InBand(const strpostac& p, const math::Vec3& player) {
    const float d = math::Vec3LengthSq(p.vPosition - player);
    return d >= CChatter::NEAREST * CChatter::NEAREST && d <= CChatter::FARTHEST * CChatter::FARTHEST;
}

math::Vec3 Mouth(const strpostac& p) {
    return p.vPosition + math::Vec3(0, CChatter::MOUTH, 0);
}

} // namespace

bool CChatter::Eligible(const strpostac& p) {
    if (!p.bUsed) return false;
    for (BusyTest busy : kBusy)
        if (busy(p)) return false;
    return true;
}

void CChatter::VoiceFile(uint32_t line, char letter, char* out, size_t room) {
    std::snprintf(out, room, "voices\\Dialogues\\DL%02u%c.wav", unsigned(line % LINES + 1), letter);
}

void CChatter::Init() {
    // Test seam: runs whose expectations were derived from the shared random
    // generator before chatter existed keep their draws without it.
    m_bSwitchedOff = os::SwitchOn("ZT_NO_CHATTER");
    m_bActive = false;
    m_dwLine = 0;
    m_pFirst = m_pSecond = nullptr;
    m_dwSpeaker = 0;
    m_pSound = nullptr;
}

void CChatter::StopSound() {
    if (!m_pSound) return;
    g_SoundMgr.StopSound(m_pSound);
    g_SoundMgr.DeleteSound(m_pSound);
    m_pSound = nullptr;
}

void CChatter::End() {
    StopSound();
    m_bActive = false;
    m_pFirst = m_pSecond = nullptr;
}

void CChatter::Start(strpostac* first, strpostac* second) {
    if (m_bActive) End();
    if (!first || !second) return;
    m_pFirst = first;
    m_pSecond = second;
    m_dwLine = uint32_t(os::Rand() & 3);
    m_dwSpeaker = uint32_t(os::Rand() & 1);
    NextLine();
    m_bActive = true;
}

void CChatter::NextLine() {
    m_dwSpeaker ^= 1;
    StopSound();
    m_dwLine += uint32_t(os::Rand() % 5 + 1);
    if (m_dwLine >= LINES) m_dwLine -= LINES;
    strpostac* speaker = Speaker();
    if (!speaker) {
        End();
        return;
    }
    char file[64];
    VoiceFile(m_dwLine, char('a' + os::Rand() % 3), file, sizeof file);
    const math::Vec3 at = Mouth(*speaker);
    m_pSound = g_SoundMgr.StartSound3D(file, at.data(), RANGE, false, false);
    if (m_pSound) g_SoundMgr.PlaySound(m_pSound, false);
}

bool CChatter::CanGoOn() const {
    for (const strpostac* p : {m_pFirst, m_pSecond})
        if (!p || !p->bUsed || p->bDead || p->bWalkingPath || p->bTalking || p->bAlerted) return false;
    return !m_pFirst->bRiding;
}

void CChatter::Update() {
    if (!m_bActive) return;
    if (!CanGoOn()) {
        End();
        return;
    }
    const math::Vec3 at = Mouth(*Speaker());
    if (m_pSound) g_SoundMgr.SetSoundPosition(m_pSound, at.data());
    if (m_pSound && g_SoundMgr.IsSoundPlaying(m_pSound)) return;
    if (m_pSound) g_SoundMgr.DeleteSound(m_pSound);
    m_pSound = nullptr;
    NextLine();
}

void CChatter::Drive() {
    if (m_bSwitchedOff) return;
    if (m_bActive) {
        if (WideScreenOn())
            End();
        else
            Update();
    }
    if (m_bActive || WideScreenOn()) return;
    // The characters in the band around the player, in table order; then the
    // first pair near enough to each other.
    static strpostac* inBand[PostacMgr::MAX_POSTACIE];
    size_t n = 0;
    const math::Vec3 player = g_Player.m_vPosition;
    for (strpostac& p : g_PostacMgr.m_Postacie)
        if (Eligible(p) && InBand(p, player)) inBand[n++] = &p;
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            if (math::Vec3LengthSq(inBand[a]->vPosition - inBand[b]->vPosition) <= PAIR * PAIR) {
                Start(inBand[a], inBand[b]);
                return;
            }
}

void CChatter::OnCharacterRemoved(const strpostac* character) {
    if (character && (character == m_pFirst || character == m_pSecond)) End();
}
