// The demo weapons' models as the data holds them (tools/gen_weapons.py):
// each held model and its pickup is a shape of a few hundred triangles,
// not a box, and its muzzle socket stands at the barrel's end: nothing of
// the gun reaches past it, and the faces at the front end ring it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/mesh/XFile.h"

namespace weapon_models_test {

namespace {

namespace fs = std::filesystem;

struct Weapon {
    const char* key; // the lower-case folder and file name
    float bore;      // the most the front end reaches from the muzzle's axis
};

// The launchers' tubes are the widest barrels.
const Weapon kWeapons[] = {{"glock", 1.0f},     {"mp", 1.0f},     {"shotgun", 1.0f},
                           {"rlauncher", 2.5f}, {"sniper", 1.0f}, {"glauncher", 2.5f}};

constexpr size_t kLeastTriangles = 300;

std::string ReadData(const fs::path& relative) {
    std::ifstream in(fs::path(ZT_SOURCE_DIR) / "data" / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mesh::XFile ParseData(const fs::path& relative) {
    mesh::XFile x;
    std::string error;
    EXPECT_TRUE(mesh::ParseXFile(ReadData(relative), relative.string(), &x, &error)) << error;
    return x;
}

// The words of the first line whose first word is `first`.
std::vector<std::string> LineStarting(const std::string& text, const std::string& first) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
        if (!words.empty() && words[0] == first) return words;
    }
    return {};
}

// Every position of the file's meshes in model space.
std::vector<math::Vec3> ModelPoints(const mesh::XFile& x) {
    std::vector<math::Vec3> points;
    for (const mesh::XMesh& m : x.meshes) {
        const math::Matrix world = mesh::FrameWorldMatrix(x, m.frame);
        for (const math::Vec3& p : m.positions)
            points.push_back(math::Vec3TransformCoord(p, world));
    }
    return points;
}

size_t Triangles(const mesh::XFile& x) {
    size_t n = 0;
    for (const mesh::XMesh& m : x.meshes)
        n += m.TriangleCount();
    return n;
}

// The muzzle is the front end of the gun along +z, and the points there
// ring it: their middle on its axis, none farther from it than the bore.
void ExpectAtTheFrontEnd(const std::vector<math::Vec3>& points, const math::Vec3& muzzle, float bore) {
    ASSERT_FALSE(points.empty());
    float front = -1e30f;
    for (const math::Vec3& p : points)
        front = std::max(front, p.z);
    EXPECT_NEAR(muzzle.z, front, 1e-3f) << "nothing reaches past the muzzle, and it is at the front";
    math::Vec3 sum{0, 0, 0};
    int n = 0;
    for (const math::Vec3& p : points) {
        if (front - p.z > 1e-3f) continue;
        EXPECT_LE(std::hypot(p.x - muzzle.x, p.y - muzzle.y), bore)
            << "a point at the front end off the barrel";
        sum = sum + p;
        ++n;
    }
    EXPECT_GE(n, 6) << "a ring round the bore, not a corner";
    EXPECT_NEAR(sum.x / float(n), muzzle.x, 0.05f);
    EXPECT_NEAR(sum.y / float(n), muzzle.y, 0.05f);
}

class WeaponModel : public ::testing::TestWithParam<Weapon> {};

TEST_P(WeaponModel, HeldHasItsTrianglesAndItsMuzzleAtTheBarrelsEnd) {
    const std::string key = GetParam().key;
    const fs::path folder = fs::path("models") / "!bronie" / key;
    const mesh::XFile x = ParseData(folder / (key + ".x"));
    ASSERT_EQ(x.meshes.size(), 1u);
    EXPECT_GE(Triangles(x), kLeastTriangles);
    EXPECT_GE(x.meshes[0].materials.size(), 2u) << "made of more than one finish";

    // "muzzle NODE X Y Z ..." on a frame of the model.
    const std::vector<std::string> line = LineStarting(ReadData(folder / "sockets.txt"), "muzzle");
    ASSERT_GE(line.size(), 5u);
    const auto frame = std::find_if(x.frames.begin(), x.frames.end(),
                                    [&](const mesh::XFrame& f) { return f.name == line[1]; });
    ASSERT_NE(frame, x.frames.end()) << line[1];
    const math::Vec3 offset{std::stof(line[2]), std::stof(line[3]), std::stof(line[4])};
    const math::Vec3 muzzle =
        math::Vec3TransformCoord(offset, mesh::FrameWorldMatrix(x, int(frame - x.frames.begin())));
    ExpectAtTheFrontEnd(ModelPoints(x), muzzle, GetParam().bore);
}

// The pickup (and the gun a character holds) is the held shape at its own
// size; its socket file counts z up.
TEST_P(WeaponModel, PickupIsTheSameShapeWithItsEnemyMuzzleAtTheBarrelsEnd) {
    const std::string key = GetParam().key;
    const mesh::XFile held = ParseData(fs::path("models") / "!bronie" / key / (key + ".x"));
    const mesh::XFile x = ParseData(fs::path("prefabs") / "pickup" / (key + ".x"));
    EXPECT_EQ(Triangles(x), Triangles(held));
    const std::string sockets = ReadData(fs::path("scripts") / "mesh_sockets" / ("pickup_" + key + ".txt"));
    const std::vector<std::string> line = LineStarting(sockets, "socket");
    ASSERT_EQ(line.size(), 5u);
    ASSERT_EQ(line[1], "enemy_muzzle");
    const math::Vec3 muzzle{std::stof(line[2]), std::stof(line[4]), std::stof(line[3])};
    const std::vector<math::Vec3> points = ModelPoints(x);
    // Scaled like the whole shape: the bore shrinks with it.
    float low = 1e30f;
    for (const math::Vec3& p : points)
        low = std::min(low, p.y);
    EXPECT_NEAR(low, 0.0f, 1e-3f) << "it lies on its lowest point";
    ExpectAtTheFrontEnd(points, muzzle, GetParam().bore);
}

INSTANTIATE_TEST_SUITE_P(DemoWeapons, WeaponModel, ::testing::ValuesIn(kWeapons),
                         [](const ::testing::TestParamInfo<Weapon>& info) {
                             return std::string(info.param.key);
                         });

} // namespace

} // namespace weapon_models_test
