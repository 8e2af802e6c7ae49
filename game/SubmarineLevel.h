// The level-8 submarine sequence, `SubmarineLevel` (global g_SubmarineLevel).
// Not built yet: the game frame's calls are here.
#pragma once

class SubmarineLevel {
  public:
    virtual ~SubmarineLevel() = default;
    void Init() {}
    void Close() {}
    void Update() {}
};

inline SubmarineLevel g_SubmarineLevel;
