// Small helpers the character manager's files share (private to
// actors/characters/): the views that change what characters do, the debug
// trace, the bounded name copy, a uniform draw, and the character's held
// weapon and armour. Defined in PostacMgr.cpp.
#pragma once

#include <cstddef>

struct ItemDescription;
struct strpostac;

namespace postac {

// The idle phase every bot returns to.
constexpr const char* kBotStoi = "bot_stoi";

// The letterboxed view of a cut-scene: the console's flag or the script's.
bool Cinematic();
// A scripted camera or the out-of-body camera has the view.
bool ScriptedCamera();
// The level has run long enough for the phase switch's detailed lines.
bool Late();

// A debug line, printed at verbosity above 3; the second form puts the
// character's name first.
void Trace(const char* line);
void Trace(const strpostac* p, const char* line);

// A uniform draw in [0, 1) from the project's generator.
float Random01();

// The description of the weapon the character holds, null without one.
const ItemDescription* HeldDescription(const strpostac* p);
// Armour (the description's byte after `zbrojny`), as opposed to the armed
// byte, which only chooses the voice sets.
bool Armoured(const strpostac* p);

} // namespace postac
