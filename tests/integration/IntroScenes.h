// The intro's first scene as the chain's runs hear it: its clock starts at
// level frame 250, and its lines come at their times on that clock.
#pragma once

namespace introscenes {

constexpr const char* kWorld = "worlds\\intro.w";
constexpr int kSceneStart = 250; // the level frame of the first scene's first step

struct Line {
    const char* key;
    double after; // seconds: scene 1's on its clock; scene 2's after the line before
};
constexpr Line kScene1[] = {{"IT01", 6.0},  {"IT02", 7.5},  {"IT03", 9.5},  {"IT04", 12.0},
                            {"IT05", 22.2}, {"IT06", 23.4}, {"IT07", 34.2}, {"IT08", 37.0}};

} // namespace introscenes
