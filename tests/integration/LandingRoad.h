// The landing (worlds\level_01.w, tools/gen_levels.py) as a player plays
// it from its start to its exit, in level frames at 0.05 s, the way the
// README tells it: walk west to the contact and hear him out, crawl into
// the low passage in the south-west and back, go round north of the start
// (out of the pier guard's sight) to the place south of the gate's switch
// and shoot it, wait out the gate scene, walk round the alarm's trip line
// to the gap, through it and over the bridge to the exit marker. One script
// for every run that plays it (the stage at each difficulty, the stage
// under a window).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/integration/StagePlay.h"

namespace landingroad {

using stageplay::Script;
namespace key = stageplay::key;

constexpr const char* kWorld = "worlds\\level_01.w";

// Level frames at 0.05 s: the player moves from 222 on, 9 units a frame
// walking, 21 running, 4 crouched; he starts at (0, -400) looking north
// and keeps that look throughout, moving by strafing. The exit zone behind
// the start reaches 320 round (0, -850); the pier's guard at (-150, 800)
// sees 600 far: the way keeps clear of both.
constexpr int kMoves = 222;
constexpr int kAfterTalk = 680;   // the contact's talk is over by about 620
constexpr int kAfterScene = 1260; // the gate scene (some 150 frames) is over by then

inline Script ContactLeg() {
    Script s(kMoves);
    // The level's music held off (a marker of the level's own, run by name),
    // so that the capture holds the voices over the world's sounds alone.
    s.At(205).Mark("Action level_01_quiet").At(kMoves);
    s.Mark("Stage_contact").Hold(key::A, 22).Hold(key::W, 28); // to (-198, -148), 160 from him
    return s;
}

// From the contact's talk on: west at his height, south clear of the exit
// zone to below the passage's mouth, west before it, then north into it
// (the mouth's trip line crouches the player) to its end wall and back out.
inline void PassageLeg(Script& s) {
    s.At(kAfterTalk).Mark("Stage_passage");
    s.Hold(key::A, 51).Hold(key::S, 55).Hold(key::A, 16);    // (-660, -148), (-660, -640), (-800, -640)
    s.Hold(key::W, 80).Hold(key::S, 75).Wait(2).Tap(key::C); // to the end wall, out, standing up
}

// East of the passage, north at a run to z 95, east at a run to x 356 and
// up to 300 south of the switch; a shot into it, and two more.
inline void SwitchLeg(Script& s) {
    s.Mark("Stage_switch").Wait(5).Hold(key::D, 11);
    s.Hold2(key::W, key::Shift, 34).Hold2(key::D, key::Shift, 50).Hold(key::W, 21);
    s.Wait(4).Fire(3, 5);
}

// After the scene: north past the trip line (z 392 .. 408, x 380 .. 620),
// east to the gap's middle and north through it and over the bridge; W is
// still down when the exit starts its fade, and comes up in level_02.
inline void ExitLeg(Script& s) {
    s.At(kAfterScene).Mark("Stage_exit").Hold(key::W, 19).Hold(key::D, 16).Down(key::W);
}

// The play from the start to the exit.
inline Script Play() {
    Script s = ContactLeg();
    PassageLeg(s);
    SwitchLeg(s);
    ExitLeg(s);
    return s;
}

// The run's end: a mark once the harbour runs.
constexpr const char* kEnd = "Stage_harbour";

// The script's text: the play, then the harbour's loading screen released
// and the mark.
inline std::string Text(const Script& play) {
    return play.Text() +
           "0 world worlds\\level_02.w\n0 key 17 up\n199 key 57 down\n200 key 57 up\n210 console " + kEnd +
           "\n";
}

// The landmarks of the whole play, in order.
inline const std::vector<std::string> kLandmarks = {"level_01 lamp lit",
                                                    "Stage_contact",
                                                    "level_01 contact speaks",
                                                    "level_01 contact done",
                                                    "Stage_passage",
                                                    "level_01 crouch",
                                                    "Stage_switch",
                                                    "level_01_gate_checkpoint checkpoint",
                                                    "level_01 gate opens",
                                                    "level_01 after gate",
                                                    "Stage_exit",
                                                    "level_01_exit_checkpoint checkpoint",
                                                    "level_02 lamp lit"};

// The contact's talk after his first words: the hero's double's lines and
// his in turn, in the data directory `data`.
inline std::vector<std::filesystem::path> TalkVoices(const std::filesystem::path& data) {
    return stageplay::Voices(data, "L1D%02d", 2, 6);
}

} // namespace landingroad
