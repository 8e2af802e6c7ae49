// The credits roll, `CCredits` (global g_Credits). Not built yet: the game
// frame's calls are here.
#pragma once

class CCredits {
  public:
    virtual ~CCredits() = default;
    void Init() {}
    void Render() {}
};

inline CCredits g_Credits;
