// The test character's data in a fresh start directory (model, twin,
// textures, animations, sockets, hit zones, the common folder) and test
// characters made on it by the manager, each with an object record of its own
// (no engine table). Files a test writes go beside the copy before Start.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "platform/os/Os.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

class CharacterDir : public ::testing::Test {
  protected:
    static constexpr const char* kModel = "models\\manekin\\manekin.x";
    static constexpr const char* kMark = "--- character dir test mark ---";

    void SetUp() override {
        namespace fs = std::filesystem;
        savedStart_ = os::StartDirectory();
        g_bTrackAllocations = true;
        g_SkinMeshMgr.ReleaseAll();
        g_Debug.ClearAllocations();
        dir_ = FreshTestDir("zt_skinchar_");
        const fs::path data = fs::path(ZT_SOURCE_DIR) / "data";
        fs::create_directories(dir_ / "models");
        fs::copy(data / "models" / "manekin", dir_ / "models" / "manekin", fs::copy_options::recursive);
        fs::copy(data / "models" / "common", dir_ / "models" / "common", fs::copy_options::recursive);
        fs::create_directories(dir_ / "prefabs");
        fs::copy(data / "prefabs" / "manekin", dir_ / "prefabs" / "manekin", fs::copy_options::recursive);
        for (const char* file : {"manekin.tga", "manekin_glowa.tga"})
            fs::copy_file(data / "models" / "manekin" / file, dir_ / file);
        os::SetStartDirectory(dir_.string());
        g_Console.Print(kMark);
    }
    void TearDown() override {
        skins_.clear();
        records_.clear();
        g_SkinMeshMgr.ReleaseAll();
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        for (const char* label : {"m_pNodes", "m_pMeshes", "pBoneMatrices[iAttrib]", "ESkinMeshBase",
                                  "ESkinMesh___strSkinMeshSocket", "strSkinMeshSocket",
                                  "strSkinMeshAnimation", "tNodeAnim", "strLinkField"})
            EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
        os::SetStartDirectory(savedStart_);
        std::filesystem::remove_all(dir_);
    }

    std::string Read(const std::filesystem::path& relative) const {
        std::ifstream in(dir_ / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Write(const std::filesystem::path& relative, const std::string& bytes) const {
        std::filesystem::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative, std::ios::binary) << bytes;
    }

    // The manager started on the data as it is now, and one character.
    ESkinMesh& Start(const char* model = kModel) {
        g_SkinMeshMgr.Init();
        return Character(model);
    }
    ESkinMesh& Character(const char* model = kModel) {
        records_.push_back(std::make_unique<ObjectRecord>());
        records_.back()->dwType = OT_SKINMESH;
        skins_.push_back(std::make_unique<ESkinMesh>());
        ESkinMesh& skin = *skins_.back();
        skin.m_hObject = records_.back().get();
        EXPECT_TRUE(skin.Create(model));
        return skin;
    }

    // One frame of the engine: the animation step, then the matrices.
    static void Frame(ESkinMesh& skin, float dt) {
        g_Engine.m_fFrameTime = dt;
        skin.Update();
        skin.UpdateNodeMatrices();
    }

    // The console's lines since the mark joined (long lines wrap).
    static std::string Printed() {
        std::string joined;
        for (const std::string& line : support::LinesSince(kMark))
            joined += line;
        return joined;
    }
    static bool Printed(const std::string& text) { return Printed().find(text) != std::string::npos; }

    std::filesystem::path dir_;
    std::string savedStart_;
    std::vector<std::unique_ptr<ObjectRecord>> records_;
    std::vector<std::unique_ptr<ESkinMesh>> skins_;
    support::Restore<bool> tracking_{g_bTrackAllocations};
    support::Restore<bool> updateModels_{UpdateModels};
    support::Restore<float> frameTime_{g_Engine.m_fFrameTime};
};
