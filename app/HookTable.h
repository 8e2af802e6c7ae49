// A hook table is a struct of function pointers that a lower layer calls
// upward, each with a do-nothing default, filled from above at start-up
// (game/GameStart.cpp). Every table keeps its one installed copy here; its
// namespace's Installed() and Install() forward to it.
#pragma once

namespace hooktable {

// Constant-initialised: the defaults are in place before any static
// initialiser runs, and a read costs no guard.
template <class Hooks> inline constinit Hooks g_Installed{};

} // namespace hooktable
