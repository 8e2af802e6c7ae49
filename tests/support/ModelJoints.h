// The joints of a skinned model in its own space, walked by GLM from the .x
// file's frames: an oracle for the places the engine computes.
#pragma once

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <map>
#include <string>
#include <vector>

#include "platform/mesh/XFile.h"

namespace support {

inline std::map<std::string, glm::vec3> ModelJoints(const std::string& path) {
    mesh::XFile x;
    std::string error;
    std::map<std::string, glm::vec3> out;
    EXPECT_TRUE(mesh::ReadXFile(path, &x, &error)) << error;
    // Parents come before their children in the file's frame list.
    std::vector<glm::mat4> world(x.frames.size(), glm::mat4(1.0f));
    for (size_t i = 0; i < x.frames.size(); ++i) {
        const mesh::XFrame& f = x.frames[i];
        const glm::mat4 parent =
            f.parent >= 0 && size_t(f.parent) < i ? world[size_t(f.parent)] : glm::mat4(1.0f);
        world[i] = parent * glm::make_mat4(&f.transform.m[0][0]);
        out[f.name] = glm::vec3(world[i][3]);
    }
    return out;
}

// The test character's joints (data/models/manekin/manekin.x).
inline const std::map<std::string, glm::vec3>& CharacterJoints() {
    static const std::map<std::string, glm::vec3> joints =
        ModelJoints(std::string(ZT_SOURCE_DIR) + "/data/models/manekin/manekin.x");
    return joints;
}

} // namespace support
