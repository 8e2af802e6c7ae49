// What the pictures of the demo world's test characters are probed for: the
// regions of the test character told apart by their colours and the points
// between two of its joints where each region shows.
#pragma once

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/integration/CharacterColours.h"
#include "tests/support/ModelJoints.h"

namespace probes {

using namespace charactercolours;
using support::CharacterJoints;

// A probe: the point between two joints of the model (the middle of a part).
struct Probe {
    const char* from;
    const char* to;
    const Region* region;
};
inline const Probe kProbes[] = {
    {"Bip01_Head", "Bip01_HeadNub", &kSkin},    {"Bip01_L_Hand", "Bip01_L_Finger1", &kGreen},
    {"Bip01_R_Hand", "Bip01_R_Finger1", &kRed}, {"Bip01_L_Calf", "Bip01_L_Foot", &kYellow},
    {"Bip01_R_Calf", "Bip01_R_Foot", &kPurple}, {"Bip01_L_Foot", "Bip01_L_Toe0", &kYellow},
    {"Bip01_R_Foot", "Bip01_R_Toe0", &kPurple},
};

} // namespace probes
