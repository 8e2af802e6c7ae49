/*
 * Console rows that act on the player, the items, the characters and the weapon in hand, each a
 * handler that gets the row's name and its value text. Ten "Bron..." rows share one handler, which
 * uses the row name to pick a float of the current weapon's placement and writes the value there.
 * RegisterActorConsoleRows ties every name to its handler.
 */
#include "actors/ActorConsoleRows.h"

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/ConsoleRows.h"
#include "app/FileHelpers.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"

namespace {

bool CombatMode(EConsole&, const char*, const char* value, bool) {
    // Any nonzero integer turns the weapons on, and "0" turns them off.
    g_Player.EnableWeapons(ConsoleInt(value) != 0);
    return false;
}

// The player goes 64 units above the named object (nothing when no object
// has that name).
bool Teleport(EConsole&, const char*, const char* value, bool) {
    if (ObjectRecord* target = g_Engine.FindObjectByName(value)) {
        math::Vec3 p;
        GetObjectPosition(target, &p);
        p.y += 64.0f;
        g_Player.TeleportTo(p.data());
    }
    return false;
}

bool Gimme(EConsole&, const char*, const char* value, bool) {
    // One is always given, as the count. GiveItem itself ignores empty names and reports names
    // that have no description.
    g_ItemMgr.GiveItem(value, 1);
    return false;
}

bool Health(EConsole&, const char*, const char* value, bool) {
    g_Player.SetHealth(ConsoleFloat(value));
    return false;
}

bool DeleteDead(EConsole&, const char*, const char*, bool) {
    g_PostacMgr.DeleteDeadCharacters();
    // This is the only handler here that returns true.
    return true;
}

// "Bron..." rows: one float of the current weapon's view-model placement:
// its carried and aimed positions, and the four rotations of its
// description (nothing without a current weapon).
float* WeaponPlacementField(ItemSlot* weapon, const char* name) {
    // The rotation rows point into the description, so without one they get a null field and are
    // skipped by the caller.
    ItemDescription* d = weapon->pDescription;
    struct Row {
        const char* name;
        float* field;
    } rows[] = {
        {"BronX", &weapon->vCarriedPos[0]},     {"BronY", &weapon->vCarriedPos[1]},
        {"BronZ", &weapon->vCarriedPos[2]},     {"BronAX", &weapon->vAimPos[0]},
        {"BronAY", &weapon->vAimPos[1]},        {"BronAZ", &weapon->vAimPos[2]},
        {"BronRY", d ? &d->fRotateY : nullptr}, {"BronRAY", d ? &d->fRotateYAim : nullptr},
        {"BronRX", d ? &d->fRotateX : nullptr}, {"BronRAX", d ? &d->fRotateXAim : nullptr},
    };
    // Names compare ignoring case, so "bronax" finds the BronAX row. An unknown name gives null.
    for (const Row& r : rows) {
        if (StrCmpNoCase(name, r.name) == 0) return r.field;
    }
    return nullptr;
}

bool WeaponPlacement(EConsole&, const char* name, const char* value, bool) {
    if (ItemSlot* weapon = g_WeaponMgr.m_pCurrentWeapon) {
        // Nothing is written while the hands are empty or the name matches no field.
        if (float* field = WeaponPlacementField(weapon, name)) *field = ConsoleFloat(value);
    }
    return false;
}

} // namespace

void RegisterActorConsoleRows() {
    RegisterConsoleRow("CombatMode", &CombatMode);
    RegisterConsoleRow("Teleport", &Teleport);
    RegisterConsoleRow("Gimme", &Gimme);
    RegisterConsoleRow("Health", &Health);
    RegisterConsoleRow("DeleteDead", &DeleteDead);
    // All ten names go to the same handler, which tells them apart by name. A name missing from
    // the table in WeaponPlacementField would do nothing.
    for (const char* name :
         {"BronX", "BronY", "BronZ", "BronAX", "BronAY", "BronAZ", "BronRX", "BronRY", "BronRAX", "BronRAY"})
        RegisterConsoleRow(name, &WeaponPlacement);
}
