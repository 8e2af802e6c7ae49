// The characters' arena (PostacArena) with descriptions of a suite's own
// added to the demo's and the player's bodies made when the world start
// left them out, so that "the player" is an object the sight and the
// estimates can take as their target.
#pragma once

#include <fstream>
#include <string>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "tests/actors/PostacArena.h"

namespace support {

class PostacPlayerArena : public PostacArena {
  protected:
    // For a suite's SetUpTestSuite: `file` under scripts\postacie.
    static void SetUpWithScript(const char* file, const char* script) {
        PostacArena::SetUpTestSuite();
        std::ofstream(data_->Dir() / "scripts" / "postacie" / file, std::ios::binary) << script;
        g_PostacMgr.LoadPostacFile((std::string("scripts\\postacie\\") + file).c_str());
        if (!g_Player.m_hObject) {
            g_Player.LoadMeshes();
            madePlayer_ = true;
        }
    }
    static void TearDownTestSuite() {
        if (madePlayer_) g_Player.Destroy();
        madePlayer_ = false;
        PostacArena::TearDownTestSuite();
    }

  private:
    static inline bool madePlayer_ = false;
};

} // namespace support
