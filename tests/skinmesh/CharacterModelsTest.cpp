// The demo character's models as the data holds them (tools/gen_character.py):
// each is one skinned body whose surface is closed (no gaps at the joints, no
// tubes stuck into one another), of the era's triangle budget, the twin a
// fraction of the model; its textures are painted surfaces with normal maps,
// not flat colours; the jaw moves the lower face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/image/Image.h"
#include "platform/math/Math.h"
#include "platform/mesh/XFile.h"

namespace character_models_test {

namespace {

namespace fs = std::filesystem;

const fs::path kFolder = fs::path(ZT_SOURCE_DIR) / "data" / "models" / "manekin";

mesh::XMesh BodyOf(const char* file) {
    mesh::XFile x;
    std::string error;
    EXPECT_TRUE(mesh::ReadXFile((kFolder / file).string(), &x, &error)) << error;
    EXPECT_EQ(x.meshes.size(), 1u) << file << ": one body mesh";
    return x.meshes.empty() ? mesh::XMesh{} : x.meshes[0];
}

// The positions welded where they are equal (a seam of the texture splits a
// vertex without moving it).
std::vector<uint32_t> Welded(const mesh::XMesh& m) {
    std::map<std::tuple<float, float, float>, uint32_t> seen;
    std::vector<uint32_t> id;
    for (const math::Vec3& p : m.positions)
        id.push_back(seen.emplace(std::make_tuple(p.x, p.y, p.z), uint32_t(seen.size())).first->second);
    return id;
}

// What is wrong with the surface as a closed one: an edge used by other
// than two triangles, or twice the same way round (a face turned inside
// out), or a triangle without area. Empty when it is closed.
std::string OpenEdges(const mesh::XMesh& m) {
    const std::vector<uint32_t> id = Welded(m);
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    std::string wrong;
    for (size_t t = 0; t + 2 < m.faces.size(); t += 3) {
        const uint32_t v[3] = {id[m.faces[t]], id[m.faces[t + 1]], id[m.faces[t + 2]]};
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            wrong += " triangle " + std::to_string(t / 3) + " has no area;";
        for (int k = 0; k < 3; ++k)
            ++directed[{v[k], v[(k + 1) % 3]}];
    }
    for (const auto& [edge, uses] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        if (uses != 1 || back == directed.end() || back->second != 1)
            wrong += " edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) + " used " +
                     std::to_string(uses) + " way round, " +
                     std::to_string(back == directed.end() ? 0 : back->second) + " the other;";
    }
    return wrong;
}

TEST(CharacterModels, EachIsOneClosedBodyOfTheErasBudget) {
    const mesh::XMesh model = BodyOf("manekin.x"), twin = BodyOf("manekin_lowpoly.x");
    EXPECT_EQ(OpenEdges(model), "");
    EXPECT_EQ(OpenEdges(twin), "");
    EXPECT_GE(model.TriangleCount(), 1500u);
    EXPECT_LE(model.TriangleCount(), 4000u);
    // The twin drawn far away: about a third of the model, a fifth at least.
    EXPECT_GE(twin.TriangleCount() * 5, model.TriangleCount());
    EXPECT_LE(twin.TriangleCount() * 2, model.TriangleCount());
}

// A surface whose edge is shared three ways, or lost, is found: the check
// above is not blind.
TEST(CharacterModels, AnOpenOrDoubledSurfaceIsFound) {
    mesh::XMesh tetra;
    tetra.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    tetra.faces = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
    EXPECT_EQ(OpenEdges(tetra), "");
    mesh::XMesh open = tetra;
    open.faces.resize(9);
    EXPECT_NE(OpenEdges(open), "");
    mesh::XMesh turned = tetra;
    std::swap(turned.faces[10], turned.faces[11]);
    EXPECT_NE(OpenEdges(turned), "");
    mesh::XMesh split = tetra;
    split.positions.push_back({0, 0, 0}); // a seam's copy of vertex 0 still closes
    split.faces[0] = 4;
    EXPECT_EQ(OpenEdges(split), "");
}

// Every texture of the character (the body, its substitutes and the head):
// a painted surface of many colours beside a normal map of its size.
TEST(CharacterModels, TexturesArePaintedAndHaveNormalMaps) {
    int textures = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(kFolder)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".tga" || name.find("_normal.") != std::string::npos) continue;
        SCOPED_TRACE(name);
        ++textures;
        image::Picture colour, normal;
        std::string error;
        ASSERT_TRUE(image::LoadFile(e.path().string(), &colour, &error)) << error;
        const fs::path twin = kFolder / (e.path().stem().string() + "_normal.tga");
        ASSERT_TRUE(image::LoadFile(twin.string(), &normal, &error)) << error;
        EXPECT_EQ(normal.width, colour.width);
        EXPECT_EQ(normal.height, colour.height);
        const std::vector<uint32_t>& pixels = colour.surfaces[0].pixels;
        const std::set<uint32_t> colours(pixels.begin(), pixels.end());
        EXPECT_GE(colours.size(), 2000u);
        // A tangent-space map: out of the surface (blue) leads everywhere.
        for (uint32_t p : normal.surfaces[0].pixels) {
            ASSERT_GT(p & 0xFF, (p >> 16) & 0xFF);
            ASSERT_GT(p & 0xFF, (p >> 8) & 0xFF);
        }
    }
    EXPECT_GE(textures, 2) << "the body's texture and the head's";
}

// The body texture and its substitutes, which the cast is handed in turn,
// are the outfits: each is in the folder with its normal map and a
// region-coloured twin, which the tests that run the game put on to tell the
// limbs apart; a twin without its outfit would be put on for none.
TEST(CharacterModels, EveryOutfitHasItsMapsAndItsRegionColours) {
    std::ifstream in(fs::path(ZT_SOURCE_DIR) / "data" / "scripts" / "texture_substitutes.txt");
    ASSERT_TRUE(in);
    std::vector<std::string> outfits = {"manekin.tga"};
    bool body = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back(); // the data's CR LF ends
        if (line.rfind("texture ", 0) == 0) body = line == "texture manekin.tga";
        if (body && line.rfind("substitute ", 0) == 0) outfits.push_back(line.substr(11));
    }
    ASSERT_GE(outfits.size(), 4u) << "an officer, a civilian, a worker and a guard";
    std::set<std::string> twins;
    for (const fs::directory_entry& e : fs::directory_iterator(kFolder / "regions"))
        twins.insert(e.path().filename().string());
    std::set<uint64_t> sums;
    for (const std::string& outfit : outfits) {
        SCOPED_TRACE(outfit);
        const std::string stem = fs::path(outfit).stem().string();
        image::Picture colour;
        std::string error;
        ASSERT_TRUE(image::LoadFile((kFolder / outfit).string(), &colour, &error)) << error;
        EXPECT_TRUE(fs::exists(kFolder / (stem + "_normal.tga")));
        EXPECT_EQ(twins.erase(stem + ".rgn"), 1u);
        EXPECT_EQ(twins.erase(stem + "_normal.rgn"), 1u);
        uint64_t sum = 0;
        for (uint32_t p : colour.surfaces[0].pixels)
            sum = sum * 31 + p;
        EXPECT_TRUE(sums.insert(sum).second) << "the same picture as another outfit";
    }
    EXPECT_TRUE(twins.empty()) << twins.size() << " region twins of no outfit";
}

// The jaw moves the lower face and nothing else: every vertex it weights
// lies below the eyes, above the shoulders and not at the back of the neck;
// those it moves most (a third or more) are the chin's and the mouth's, in
// front.
TEST(CharacterModels, TheJawMovesTheLowerFace) {
    for (const char* file : {"manekin.x", "manekin_lowpoly.x"}) {
        SCOPED_TRACE(file);
        const mesh::XMesh m = BodyOf(file);
        const auto jaw =
            std::find_if(m.skinWeights.begin(), m.skinWeights.end(),
                         [](const mesh::XSkinWeights& w) { return w.boneName == "Bone_szczeka"; });
        ASSERT_NE(jaw, m.skinWeights.end());
        ASSERT_FALSE(jaw->vertices.empty());
        for (size_t i = 0; i < jaw->vertices.size(); ++i) {
            const math::Vec3& p = m.positions[jaw->vertices[i]];
            EXPECT_GT(p.z, jaw->weights[i] >= 1.0f / 3 ? 1.5f : -3.0f) << "weight " << jaw->weights[i];
            EXPECT_GT(p.y, 142.0f);
            EXPECT_LT(p.y, 154.0f);
        }
    }
}

} // namespace

} // namespace character_models_test
