// The demo's intro world against what the intro's scenes ask of it: the
// helicopters "heli1" and "heli2" stand at their Bezier paths' starts until
// scene 2's fourth stage starts them, and scene 3 asks nothing of them, so
// they wait where its dollies never look. Read from data/ as shipped.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/WorldPlaces.h"

namespace intro_world_test {

namespace {

namespace fs = std::filesystem;

// Scene 3's dollies: objects, speed (units a second) and how long each runs
// (the second until the intro ends, its hero dialogue and fades counted
// generously). Its field of view is 0.8.
struct Dolly {
    const char *start, *end, *target;
    double speed, seconds;
};
constexpr Dolly kScene3[] = {{"Cam6_0", "Cam6_1", "target6", 4.0, 12.0},
                             {"Cam7_0", "Cam7_1", "target7", 12.0, 30.0}};
constexpr double kFov = 0.8;
// A helicopter with its rotor's disc lies within this of its place.
constexpr double kHeliRadius = 500.0;

TEST(IntroWorld, TheHelicoptersWaitOutOfSceneThreesView) {
    const fs::path worlds = fs::path(ZT_SOURCE_DIR) / "data" / "worlds";
    const std::map<std::string, glm::dvec3> places = support::WorldPlaces(worlds / "intro.w");
    const std::map<std::string, glm::dvec3> nodes = support::BezierNodePlaces(worlds / "intro.bzr");
    // The widest screen the launcher offers: the frustum's corners lie
    // within this angle of the look.
    const double half = 0.5 * kFov * M_PI / 4.0, aspect = 16.0 / 9.0;
    const double corner = std::atan(std::hypot(std::tan(half), std::tan(half * aspect)));
    for (const char* heli : {"heli1", "heli2"}) {
        ASSERT_TRUE(places.count(heli)) << heli;
        const std::string first = std::string("intro_") + heli + "_0";
        ASSERT_TRUE(nodes.count(first)) << first;
        const glm::dvec3 at = places.at(heli);
        EXPECT_LT(glm::distance(at, nodes.at(first)), 1.0) << heli << " waits at its path's start";
        for (const Dolly& d : kScene3) {
            ASSERT_TRUE(places.count(d.start) && places.count(d.end) && places.count(d.target)) << d.start;
            const glm::dvec3 from = places.at(d.start), along = glm::normalize(places.at(d.end) - from);
            for (double t = 0; t <= d.seconds; t += 0.5) {
                const glm::dvec3 eye = from + along * (d.speed * t);
                const glm::dvec3 look = glm::normalize(places.at(d.target) - eye), to = at - eye;
                const double angle = std::acos(std::clamp(glm::dot(look, glm::normalize(to)), -1.0, 1.0));
                const double size = std::asin(std::min(1.0, kHeliRadius / glm::length(to)));
                EXPECT_GT(angle - size, corner) << heli << " in view of " << d.start << " at " << t << " s";
                // The projection agrees: the place itself off the screen.
                const glm::dvec3 ndc = support::ViewNdc(eye, places.at(d.target), kFov, aspect, at);
                EXPECT_TRUE(ndc.z <= 0 || std::abs(ndc.x) > 1 || std::abs(ndc.y) > 1)
                    << heli << " " << d.start;
            }
        }
    }
}

} // namespace
} // namespace intro_world_test
