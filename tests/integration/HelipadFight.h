// The helipad's fight (worlds\level_10.w, tools/gen_levels.py) as a player
// fights it, in level frames at 0.05 s: one script for every run that plays
// it to its end (the stage at each difficulty, the checkpoint's road, the
// chain's finale, the whole demo's chain).
//
// The player starts 800 south of the pad looking north at it. The general
// jumps onto the helicopter's ladder at 605; the mouse's 38 counts up put
// the player's sight on him at 640, and a count every four frames follows
// the helicopter's 24 units a second; a long burst of the Glock (the wheel's
// next weapon after the MP5 that a start here and the harbour's road alike
// put in hand) shakes him off. The player
// then walks north 504 to the pad's south rim, its checkpoint zone, 296
// south of where the general comes to stand under the helicopter, and puts
// his sight on the general's head (on the ladder's owner only head shots
// count); each tap fires one shot, every `kTapsPerCount` taps a count down
// takes back the kick, and every 25 taps the magazine is changed.
#pragma once

#include <vector>

#include "tests/integration/StagePlay.h"

namespace helipadfight {

using stageplay::Script;
namespace key = stageplay::key;

// The marker that holds the music off runs first: its console line shows
// where the level frames stand against the main loop's.
constexpr int kQuietFrame = 20;
constexpr int kJump = 605;
constexpr int kLookUp = 640, kFollowTo = 720;
constexpr int kBurst = 645, kBurstFrames = 55;
constexpr int kWalk = 760;
// 9 units a frame: from the start to the rim's checkpoint zone.
constexpr int kWalkFrames = 56;
// On the rim the sight goes left onto the general's head, and down by what
// the follow took and a little more: mouse counts right and down.
struct Aim {
    int right, down;
};
constexpr int kAim = 1000;
constexpr Aim kRimAim = {-14, 28};
constexpr int kTapsFrom = 1010, kTapsTo = 1900;
constexpr int kTapsPerCount = 5;
// At the hardest difficulty the guns kill a player who stands on the rim:
// there he crouches once the walk has stopped (a smaller mark, his breath
// back twice as fast). His eye is lower, so the sight goes down less, and
// his view climbs less under the kick: a count down every seven taps.
constexpr int kCrouch = kWalk + kWalkFrames + 2;
constexpr Aim kCrouchedAim = {-14, 20};
constexpr int kCrouchedTapsPerCount = 7;

constexpr const char* kWorld = "worlds\\level_10.w";

// The level's start: the music held off, the MP5's carried rounds topped
// up (`topUp`: a run that starts here, without the harbour's pick-ups), the
// Glock drawn by the wheel.
inline void Arm(Script& s, bool topUp = true) {
    s.At(kQuietFrame).Mark("Action level_10_quiet");
    s.At(30);
    for (int i = 0; topUp && i < 8; ++i)
        s.Mark("Gimme MP");
    s.At(220).Wheel(1);
}

// From the rim on: the sight put on the general's head by `aim`, the head
// shots until he dies, and on past his death, a count down every
// `tapsPerCount` taps; the frames moved on by `shift` (a game loaded back
// from the rim's checkpoint runs them later).
inline void Finish(Script& s, int difficulty, int shift = 0, Aim aim = kRimAim,
                   int tapsPerCount = kTapsPerCount) {
    const int y = stageplay::PitchScale(difficulty);
    s.At(kAim + shift).Turn(aim.right, aim.down * y);
    int taps = 0;
    for (int f = kTapsFrom; f < kTapsTo;) {
        s.At(f + shift).Fire(1);
        if (++taps % tapsPerCount == 0) s.At(f + 2 + shift).Turn(0, y);
        if (taps % 25 == 0) {
            s.At(f + 3 + shift).Tap(key::R);
            f += 60;
        } else {
            f += 3;
        }
    }
}

// From the level's start at `difficulty` to the rim: the general shot off
// the ladder, the walk.
inline void Approach(Script& s, int difficulty) {
    const int y = stageplay::PitchScale(difficulty);
    s.At(kLookUp).Turn(0, -38 * y);
    for (int f = kLookUp + 4; f < kFollowTo; f += 4)
        s.At(f).Turn(0, -y);
    s.At(kBurst).Burst(kBurstFrames).Wait(4).Tap(key::R);
    s.At(kWalk).Hold(key::W, kWalkFrames);
    s.At(kWalk + 1).Turn(0, 7 * y);
}

// The whole fight, to the general's death and on past it.
inline void Fight(Script& s, int difficulty) {
    Approach(s, difficulty);
    if (difficulty != stageplay::kVeryHard) {
        Finish(s, difficulty);
        return;
    }
    s.At(kCrouch).Tap(key::C);
    Finish(s, difficulty, 0, kCrouchedAim, kCrouchedTapsPerCount);
}

// Level frames of the pictures: one every second frame over the fight's
// end and the final cut's fade, then one a second through the outro and the
// credits; the menu command after those.
constexpr int kDenseFrom = 1150, kDenseTo = 1330, kSparseTo = 2300, kMenuKey = 2320;
inline std::vector<int> Pictures() {
    std::vector<int> at;
    for (int f = kDenseFrom; f < kDenseTo; f += 2)
        at.push_back(f);
    for (int f = kDenseTo; f < kSparseTo; f += 20)
        at.push_back(f);
    return at;
}

} // namespace helipadfight
