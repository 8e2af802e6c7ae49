// A cut-scene for tests: one scene with one phase that lasts long enough for
// any test, added to g_CutScene's list. Run() makes it the running scene
// without the start's side effects (for readers of IsRunning); Start() starts
// it the game's way. The scene ends and leaves the list when this goes.
#pragma once

#include "app/FileHelpers.h"
#include "game/story/CutScene.h"

namespace support {

class FixtureScene {
  public:
    explicit FixtureScene(const char* name = "fixture_scene") {
        scene_ = g_CutScene.m_Scripts.NewScene();
        CopyCut(scene_->szName, name);
        CopyCut(scene_->szFirstPhase, "p1");
        phase_ = cutscene::ScriptList::NewPhase(scene_);
        CopyCut(phase_->szName, "p1");
        phase_->fDuration = 1.0e6f;
    }
    ~FixtureScene() {
        if (g_CutScene.IsRunning()) g_CutScene.EndScene(true);
        Stop();
        g_CutScene.m_Scripts.FreeAll();
    }
    FixtureScene(const FixtureScene&) = delete;
    FixtureScene& operator=(const FixtureScene&) = delete;

    void Run() {
        g_CutScene.m_pCurrentScene = scene_;
        g_CutScene.m_pCurrentPhase = phase_;
    }
    void Start() { g_CutScene.StartScene(scene_->szName); }
    static void Stop() {
        g_CutScene.m_pCurrentScene = nullptr;
        g_CutScene.m_pCurrentPhase = nullptr;
    }
    strscene* Scene() const { return scene_; }
    strphase* Phase() const { return phase_; }

  private:
    strscene* scene_;
    strphase* phase_;
};

} // namespace support
