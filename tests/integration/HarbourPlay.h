// The harbour (worlds\level_02.w) as a player plays it: the loading screen
// kept until its briefing is heard out; east of the lamp post and north
// into the ambush's reach, a shot or two at each of the two cover bots as
// they come (the one behind the near crate, then the one behind the far
// crate), a run up the quay's east side to just beyond the warehouse
// guard's sight and two shots at him, into the depot's reach and back out
// of the fuel tanks' blast, one shot into the near tank (its blast takes
// the other), then east of the hall and north to the way out. One script
// for every run that plays it (the stage, its saved road, the chain).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/integration/Envelope.h"
#include "tests/integration/StagePlay.h"
#include "tests/platform/AudioChild.h"

namespace harbourplay {

namespace fs = std::filesystem;
using stageplay::Script;
namespace key = stageplay::key;

constexpr const char* kWorld = "worlds\\level_02.w";
// The landing leaves the player with the start kit: the MP in hand.
constexpr const char* kCarried[] = {"Glock", "Sniper", "MP"};
constexpr int kBriefingLines = 8;

// Level frames at 0.05 s: the player moves from 222 on, 9 units a frame
// walking, 21 running; he starts at (0, -400) looking north. A mouse count
// turns him 0.003 radians; a burst's first round flies true, so single
// shots a few frames apart land where the view points (the eye stands 83
// over the quay, a head's height).
constexpr int kMoves = 222;

// East past the lamp post to x 126, north to z -17: the ambush's zone
// (320 round (-40, 250)) brings the bots and the guard. The near bot stands
// behind the crate at (40, 440), the turn of -59 points at his head (x 49
// at his distance, 457); two hits down him. The far one at (-10, 1540),
// 1560 off, is 26 counts to the right of that; three hits down him, and
// the shots after them go by. Back to the north, then a run up the quay
// east of both crates and of the first crane's reach (out of the
// submarine's fire) to z 1655.
inline void AmbushLeg(Script& s) {
    s.Mark("Stage_ambush").Hold(key::D, 13).Wait(1).Hold(key::W, 42);
    s.At(282).Turn(-59).At(290).Fire(2);
    s.At(300).Turn(26).At(304).Fire(5);
    s.Turn(29).Wait(2).Hold2(key::W, key::Shift, 79);
}

// The guard at (280, 2270) notices the player within 600: from (153, 1655)
// he stands 628 off, 0.203 radians right of north, the eye a little low
// after the kicks. Two hits down him.
inline void GuardLeg(Script& s, int difficulty) {
    s.Wait(3).Mark("Stage_guard").Turn(61, 2 * stageplay::PitchScale(difficulty)).Wait(4).Fire(4).Turn(-61);
}

// North into the depot's reach (320 round (100, 2180)), back south to
// z 1790: 730 from each tank, past the 720 a tank's blast reaches. One
// shot north into the near tank (x 120 .. 200); its blast takes the other.
inline void TanksLeg(Script& s) {
    s.Wait(2).Mark("Stage_depot").Hold(key::W, 25).Wait(2).Hold(key::S, 10);
    s.Wait(3).Fire(2);
}

// East of the hall to x 486, north within 200 of the way out at
// (500, 2500); W is still down when the level ends, and comes up in
// level_10.
inline void ExitLeg(Script& s) {
    s.Wait(20).Mark("Stage_exit").Hold(key::D, 36).Down(key::W);
}

// The briefing's lines in the data directory `data`.
inline std::vector<fs::path> BriefingVoices(const fs::path& data) {
    return stageplay::Voices(data, "L2T%02d", 1, kBriefingLines);
}

inline double BriefingSeconds(const fs::path& data) {
    double seconds = 0;
    for (const fs::path& voice : BriefingVoices(data))
        seconds += envelope::Seconds(audiotest::ReadWaveOutput(voice));
    return seconds;
}

// The play up to the guard's fall at `difficulty`, from the loading
// screen's briefing on; `giveKit` gives the weapons the landing leaves (a
// run that starts here).
inline Script ToTheGuard(int difficulty, bool giveKit) {
    Script s(kMoves);
    // The briefing's lines follow each other a frame or two apart from the
    // capture's first tenths of a second; the key comes up half a second
    // after the last.
    const double briefing = BriefingSeconds(fs::path(ZT_SOURCE_DIR) / "data");
    s.ReleaseLoadingAt(int((briefing + 0.3 + kBriefingLines * 0.1 + 0.5) / stageplay::kFrame));
    if (giveKit) {
        s.At(205);
        for (const char* weapon : kCarried)
            s.Mark(std::string("Gimme ") + weapon);
    }
    s.At(kMoves);
    AmbushLeg(s);
    GuardLeg(s, difficulty);
    return s;
}

// The whole level, from its world's opening to the walk into the way out.
inline Script Harbour(int difficulty, bool giveKit) {
    Script s = ToTheGuard(difficulty, giveKit);
    TanksLeg(s);
    ExitLeg(s);
    return s;
}

// The landmarks of the play, in order, to the walk to the way out.
inline const std::vector<std::string>& Landmarks() {
    static const std::vector<std::string> marks = {
        "level_02 lamp lit",   "Stage_ambush",   "level_02 ambush",     "Stage_guard",
        "Stage_depot",         "level_02 depot", "level_02 tank2_down", "level_02 tank1_down",
        "level_02 tanks done", "Stage_exit"};
    return marks;
}

} // namespace harbourplay
