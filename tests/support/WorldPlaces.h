// Where a world's data puts things, read from its text files as the tests
// need them: each named object's place in a world file ("name", then its
// "xpos", "ypos", "zpos"), and each Bezier node's "pos" in a path file; and
// where a camera shows a point.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace support {

// `nameKey` opens a record with its name; `places` reads the lines after it.
inline std::map<std::string, glm::dvec3> ReadPlaces(const std::filesystem::path& file, const char* nameKey,
                                                    bool (*places)(const std::string& key,
                                                                   std::istream& words, glm::dvec3* at)) {
    std::map<std::string, glm::dvec3> found;
    std::ifstream in(file);
    std::string name;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == nameKey) {
            words >> name;
            found[name] = {};
        } else if (!name.empty()) {
            places(key, words, &found[name]);
        }
    }
    return found;
}

// The world file's objects by name.
inline std::map<std::string, glm::dvec3> WorldPlaces(const std::filesystem::path& file) {
    return ReadPlaces(file, "name", [](const std::string& key, std::istream& words, glm::dvec3* at) {
        double value = 0;
        if ((key != "xpos" && key != "ypos" && key != "zpos") || !(words >> value)) return false;
        (*at)[key[0] - 'x'] = value;
        return true;
    });
}

// The path file's Bezier nodes by name.
inline std::map<std::string, glm::dvec3> BezierNodePlaces(const std::filesystem::path& file) {
    return ReadPlaces(file, "bezier_node", [](const std::string& key, std::istream& words, glm::dvec3* at) {
        return key == "pos" && bool(words >> at->x >> at->y >> at->z);
    });
}

// Where the camera at `eye` looking at `at` shows `point`, as normalised
// device x and y (-1..1 on screen; z the depth along the look): a
// left-handed view with the world's up and the game's projection, whose
// vertical angle is the field of view times a quarter turn and whose
// horizontal one is that times the aspect.
inline glm::dvec3 ViewNdc(const glm::dvec3& eye, const glm::dvec3& at, double fov, double aspect,
                          const glm::dvec3& point) {
    const glm::dvec4 v = glm::lookAtLH(eye, at, glm::dvec3(0, 1, 0)) * glm::dvec4(point, 1.0);
    const double angle = fov * M_PI / 4.0;
    return {v.x / v.z / std::tan(0.5 * angle * aspect), v.y / v.z / std::tan(0.5 * angle), v.z};
}

} // namespace support
