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
// put in hand), fired crouched, shakes him off. The player stands up, walks
// north 504 to the pad's south rim, its checkpoint zone, and back south out
// of the helicopter's downwash (it pushes whoever stands within 600 of the
// point under the helicopter, up to 128 off it, and no sight holds on a
// head there). He crouches, puts the sight on the general's head where he
// stands under the helicopter, some 750 away, and aims (the right button);
// each tap fires one shot, every second tap a count down takes back the
// kick, and after each magazine it is changed, which ends the aim, taken
// again after. On the ladder's owner only head shots count: the landing
// leaves him 30, a few of them.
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
// Crouched for the burst: the Glock's spread is smaller by almost half, and
// the ladder's rungs take many of the shots (two hits are needed).
constexpr int kCrouchForBurst = 600;
constexpr int kWalk = 760;
// 9 units a frame: from the start to the rim's checkpoint zone, and back.
constexpr int kWalkFrames = 56;
constexpr int kBack = 830, kBackFrames = 50;
// From the crouch's view onto the general's head: mouse counts right and
// down (down at the easy difficulty's scale, PitchScale).
struct Aim {
    int right, down;
};
constexpr int kAim = 1000;
constexpr Aim kBackAim = {-7, 26};
constexpr int kTapsFrom = 1016, kTapsTo = 1900;
// The Glock fires once in 0.25 s and holds 17 rounds; its reload ends the
// aim.
constexpr int kTapFrames = 6, kMagazine = 17, kReloadFrames = 80;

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

// Where he stops under the helicopter varies by a head's width or two, so
// the taps sweep across the aim, right and back left, a few counts a tap
// (the aimed view turns half as far): step `tap`'s place, in steps.
constexpr int kSweepSteps = 6, kSweepCounts = 3;
constexpr int SweepStep(int tap) {
    const int period = 4 * kSweepSteps, t = tap % period;
    return t <= kSweepSteps ? t : t <= 3 * kSweepSteps ? 2 * kSweepSteps - t : t - 4 * kSweepSteps;
}

// Back from the rim at `back` for `backFrames`, crouched, the sight put on
// the general's head and the aim taken; the head shots until he
// dies, and on past his death, a count down every second tap; the frames
// from the aim on moved on by `shift` (a game loaded back from the rim's
// checkpoint runs them later).
inline void Finish(Script& s, int difficulty, int back = kBack, int backFrames = kBackFrames, int shift = 0) {
    const int y = stageplay::PitchScale(difficulty);
    s.At(back).Hold(key::S, backFrames);
    s.At(back + backFrames + 6).Tap(key::C);
    s.At(kAim + shift).Turn(kBackAim.right, kBackAim.down * y).Wait(2).ToggleAim();
    int shots = 0, at = 0;
    for (int f = kTapsFrom; f < kTapsTo;) {
        s.At(f + shift).Fire(1);
        const int next = SweepStep(++shots);
        const int down = shots % 2 == 1 ? y : 0;
        if (down || next != at) s.At(f + 2 + shift).Turn(kSweepCounts * (next - at), down);
        at = next;
        if (shots % kMagazine == 0) {
            s.At(f + 3 + shift).Tap(key::R);
            s.At(f + kReloadFrames + shift).ToggleAim();
            f += kReloadFrames + 10;
        } else {
            f += kTapFrames;
        }
    }
}

// From the level's start at `difficulty` to the rim: the general shot off
// the ladder, the walk.
inline void Approach(Script& s, int difficulty) {
    const int y = stageplay::PitchScale(difficulty);
    s.At(kCrouchForBurst).Tap(key::C);
    s.At(kLookUp).Turn(0, -38 * y);
    for (int f = kLookUp + 4; f < kFollowTo; f += 4)
        s.At(f).Turn(0, -y);
    s.At(kBurst).Burst(kBurstFrames).Wait(4).Tap(key::R);
    s.At(kWalk - 8).Tap(key::C);
    s.At(kWalk).Hold(key::W, kWalkFrames);
    s.At(kWalk + 1).Turn(0, 7 * y);
}

// The whole fight, to the general's death and on past it.
inline void Fight(Script& s, int difficulty) {
    Approach(s, difficulty);
    Finish(s, difficulty);
}

// Level frames of the pictures: one every second frame over the fight's
// end and the final cut's fade, then one a second through the outro and the
// credits; the menu command after those.
constexpr int kDenseFrom = 1010, kDenseTo = 1250, kSparseTo = 2300, kMenuKey = 2320;
inline std::vector<int> Pictures() {
    std::vector<int> at;
    for (int f = kDenseFrom; f < kDenseTo; f += 2)
        at.push_back(f);
    for (int f = kDenseTo; f < kSparseTo; f += 20)
        at.push_back(f);
    return at;
}

} // namespace helipadfight
