// The level-10 finale, `HeliFinale` (global g_HeliFinale): the helicopter,
// its guns, the general's health bar and the final cut. Not built yet; the
// final cut's starts are counted.
#pragma once

#include <cstdint>

class HeliFinale {
  public:
    virtual ~HeliFinale() = default;

    void BeginFinalCut() { ++m_dwFinalCuts; }
    uint32_t m_dwFinalCuts = 0;
    // The game frame's calls; the module's own issue fills them.
    void Init() {}
    void Close() {}
    void Update() {}
    void Render() {}
};

extern HeliFinale g_HeliFinale;
