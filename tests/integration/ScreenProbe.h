// Where the world falls on a real program's screenshot, from the camera of
// the same script played in this process, and whether a test character's
// regions show there.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "app/Options.h"
#include "platform/math/Types.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/CharacterProbes.h"
#include "world/Camera.h"

namespace screenprobe {

struct View {
    glm::vec3 eye, forward, up;
    float fov; // the vertical angle of view, radians
};

inline glm::vec3 G(const math::Vec3& v) {
    return {v.x, v.y, v.z};
}

// The game camera's view as the frame drawn now shows it.
inline View CameraView() {
    const orientation& o = g_Camera.Orientation();
    return {G(g_Camera.GetPosition()), G(o.forward), G(o.up),
            CurrentFOV * g_Camera.m_fFovFactor * 0.7853982f};
}

// Where a point of the world falls on a picture: the lens spans the
// vertical angle of view up and down and that angle times the aspect across.
inline glm::vec2 OnScreen(const View& v, const Bmp& shot, const glm::vec3& p) {
    const glm::vec4 c = glm::lookAtLH(v.eye, v.eye + v.forward, v.up) * glm::vec4(p, 1.0f);
    const float aspect = float(shot.width) / float(shot.height);
    const glm::vec2 ndc(c.x / c.z / std::tan(0.5f * v.fov * aspect), c.y / c.z / std::tan(0.5f * v.fov));
    return {(ndc.x + 1.0f) * 0.5f * float(shot.width), (1.0f - ndc.y) * 0.5f * float(shot.height)};
}

// The probes of a test character (the middles of its parts, from its joints'
// world places) whose region's colour shows neither at the pixel where GLM
// projects them nor at one of its eight neighbours (a limb a few pixels
// wide), each named with what was seen; empty when all show.
inline std::string ProbeMisses(const View& v, const Bmp& shot, const std::string& name,
                               const std::map<std::string, math::Vec3>& joints) {
    std::ostringstream misses;
    for (const probes::Probe& probe : probes::kProbes) {
        const glm::vec2 q = OnScreen(v, shot, (G(joints.at(probe.from)) + G(joints.at(probe.to))) * 0.5f);
        const int x = int(q.x), y = int(q.y);
        if (x < 1 || y < 1 || x + 1 >= shot.width || y + 1 >= shot.height) {
            misses << name << " " << probe.region->name << " off the picture at " << q.x << "," << q.y
                   << "\n";
            continue;
        }
        bool found = false;
        std::ostringstream seen;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const charactercolours::Rgb px = charactercolours::Split(shot.At(x + dx, y + dy));
                found = found || probe.region->is(px);
                seen << " (" << px.r << "," << px.g << "," << px.b << ")";
            }
        if (!found)
            misses << name << " " << probe.region->name << " at " << x << "," << y << ":" << seen.str()
                   << "\n";
    }
    return misses.str();
}

} // namespace screenprobe
