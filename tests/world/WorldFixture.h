// A world for object-table tests: a temporary data directory with a few .x
// models, an empty object table before and after each test, and helpers to
// create objects and to read what the console printed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Console.h"
#include "app/Options.h"
#include "app/Records.h"
#include "platform/os/Os.h"
#include "render/MeshMgr.h"
#include "tests/TestDir.h"
#include "tests/skinmesh/AnimationFiles.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/GameReset.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

class WorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        saved_ = os::StartDirectory();
        dir_ = FreshTestDir("zt_world_");
        fs::create_directories(dir_ / "models");
        fs::create_directories(dir_ / "chars");
        const fs::path source = fs::path(ZT_SOURCE_DIR) / "data" / "models";
        fs::copy_file(source / "box.x", dir_ / "models" / "box.x");
        fs::copy_file(source / "plane.x", dir_ / "models" / "plane.x");
        fs::copy_file(source / "box.x", dir_ / "chars" / "hero.x");
        // Animations of the skinned "hero": one key of its only frame each.
        fs::create_directories(dir_ / "chars" / "animations");
        for (const char* name : {"walk", "aim", "patrol"}) {
            std::ofstream bin(dir_ / "chars" / "animations" / (std::string(name) + ".bin"), std::ios::binary);
            bin << animfiles::Bin(30.0, 1.0, {{"box", {0.0f}, {{0, 0, 0}}, {}, {}, {}, {}}});
        }
        os::SetStartDirectory(dir_.string());
        // Meshes another fixture loaded under the same names (its own
        // "models\box.x") would stand in for this directory's files.
        g_MeshMgr.ReleaseAll();
        Reset();
    }

    void TearDown() override {
        Reset();
        g_MeshMgr.ReleaseAll();
        os::SetStartDirectory(saved_);
        std::filesystem::remove_all(dir_);
    }

    static void Reset() {
        g_Engine.DeleteWorldObjects(true);
        g_Engine.m_bWorldLoaded = 0;
        g_Engine.m_hLookFrom = g_Engine.m_hLookAt = nullptr;
        support::ResetAboveEngine();
        Debug = 0;
        DrawSprites = true;
    }

    static const char* FileOf(uint32_t type) {
        switch (type) {
        case OT_MESH:
            return "models\\box.x";
        case OT_SKINMESH:
            return "chars\\hero.x";
        case OT_SPRITE:
            return "textures\\flare.tga";
        default:
            return "";
        }
    }

    static ObjectRecord* Make(uint32_t type, const math::Vec3& position = {}, const char* name = nullptr) {
        AddObjectParams p;
        p.dwType = type;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", FileOf(type));
        p.vPosition = position;
        ObjectRecord* h = g_Engine.AddObject(p);
        if (h && name) SetObjectName(h, name);
        return h;
    }

    // The test character (its model, its hit zones and the mess tin's
    // prefab) in the data directory.
    void CopyTestCharacter() const {
        namespace fs = std::filesystem;
        const fs::path data = fs::path(ZT_SOURCE_DIR) / "data";
        fs::create_directories(dir_ / "models" / "manekin");
        fs::create_directories(dir_ / "prefabs" / "manekin");
        for (const char* file : {"manekin.x", "collisions.txt"})
            fs::copy_file(data / "models" / "manekin" / file, dir_ / "models" / "manekin" / file);
        fs::copy_file(data / "prefabs" / "manekin" / "menazka.x", dir_ / "prefabs" / "manekin" / "menazka.x");
    }
    // The test character standing at `position`, turned half round (facing
    // -z), its nodes and hit zones placed.
    static ObjectRecord* MakeCharacter(const math::Vec3& position, uint32_t flags = 13) {
        AddObjectParams p;
        p.dwType = OT_SKINMESH;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", "models\\manekin\\manekin.x");
        p.vPosition = position;
        p.Orientation.SetYawPitchRoll(3.1415927f, 0, 0);
        p.dwFlags = flags;
        ObjectRecord* h = g_Engine.AddObject(p);
        EXPECT_TRUE(h && h->dwType == OT_SKINMESH);
        if (h) UpdateObjectNodeMatrices(h);
        return h;
    }

    // Everything printed after this call is searched by Printed.
    // Lines repeated for a resource print again at once after a mark.
    static void MarkConsole() {
        g_Console.Print(kMark);
        g_Console.ForgetRepeatedLines();
    }
    static bool Printed(const char* text) {
        return PrintedAfterMark([text](const char* line) { return std::strstr(line, text) != nullptr; });
    }
    // A line printed after the mark that is exactly `text`.
    static bool PrintedLine(const char* text) {
        return PrintedAfterMark([text](const char* line) { return std::strcmp(line, text) == 0; });
    }
    // Whether a line printed after the mark is one that `match` accepts.
    template <class Match> static bool PrintedAfterMark(Match match) {
        return support::PrintedSince(kMark, [&](const std::string& line) { return match(line.c_str()); });
    }

    static constexpr const char* kMark = "--- test mark ---";
    std::filesystem::path dir_;

  private:
    std::string saved_;
};
