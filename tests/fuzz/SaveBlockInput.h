// What the save-block fuzz targets share: the game's layers started once in
// a data directory with the demo's models, prefabs and scripts, an input
// turned into a stream, a block written to bytes (to tell whether a refused
// input changed anything), a small world whose objects the blocks name, and
// a block walked as the load's check walks it and read as the load reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "actors/player/Player.h"
#include "app/SaveCheck.h"
#include "game/GameStart.h"
#include "game/save/SaveMgr.h"
#include "platform/os/Os.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/world/WorldReset.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/WorldMgr.h"

namespace savefuzz {

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

inline void Prepare() {
    fuzz::PrepareDataDirectory({"save"}, {"models", "prefabs", "scripts"});
    StartGameLayers();
}

inline os::File Stream(const uint8_t* data, size_t size) {
    os::File owner(std::tmpfile());
    Check(owner.get() != nullptr);
    if (size) Check(std::fwrite(data, 1, size, owner.get()) == size);
    std::rewind(owner.get());
    return owner;
}

template <class Write> std::vector<uint8_t> Written(Write write) {
    os::File owner(std::tmpfile());
    std::FILE* f = owner.get();
    Check(f != nullptr);
    write(f);
    std::vector<uint8_t> out(size_t(std::ftell(f)));
    std::rewind(f);
    Check(std::fread(out.data(), 1, out.size(), f) == out.size());
    return out;
}

// Meshes with and without a body, blinking, an action, death parameters
// and an effect, lights and a skinned mesh: every sub-block of an object
// entry.
inline constexpr char kWorld[] = R"(world_general_properties
mesh models\hall_floor.x
    pesel 1001 1 1
    name floor
    xpos 0
    ypos 0
    zpos 0
    flags 13
    flag2 0
    sector_idx 1

light
    pesel 1200 200 200
    name game_start_point
    xpos 0
    ypos 38
    zpos 0
    range 0
    flags 0
    rotation_angles 0 0 0

mesh models\wall_brick.x
    pesel 1002 2 2
    name wall_north
    xpos 0
    ypos 0
    zpos 512
    flags 13
    ambient_light_idx 3

    mesh_light_control_light0 lamp_hall

mesh models\box.x
    pesel 1006 6 6
    name crate_explosive
    xpos 200
    ypos 0
    zpos 150
    rotation_angles 0 30 0
    flags 13
    death_params_1 1 0 0 0 0 1 1 1 1 0 20
    death_params_SetWhenDead crate_destroyed
    death_params_CreateMeshOnDeath models\box_broken.x
    death_params_created_mesh_name crate_wreck
    death_params_FX_On_Death explosion_small
    death_params_ExplosionPowerCoef 1.5
    death_params_2 0 1 0 0 0
    death_params_AddSpeed 0 96 0
    death_params_shake_screen 1
    set_fx smoke_column

mesh models\box.x
    pesel 1007 7 7
    name crate_physics
    xpos -200
    ypos 0
    zpos -100
    scaling_axis 0.5 0.5 0.5
    flags 13
    rigid_body_physics_general 1 12 1
    rigid_body_physics_friction_coef 0.8
    rigid_body_physics_sound_filename sounds\crate_hit.wav
    rigid_body_physics_sound_params 1 900
    rigid_body_physics_silence_between_sounds 0.4
    rigid_body_physics_disable_collision_with_1 floor
    rigid_body_physics_disable_collision_with_list 1 wall_north

mesh models\lift_platform.x
    pesel 1008 8 8
    name lift
    xpos 0
    ypos 0
    zpos 300
    flags 13
    action_general_opt 1 0
    action_ifset lift_called
    action_moving 0 1 0 64 192
    action_sounds_activate sounds\lift_start.wav
    action_sounds_range 1200
    action_dest_set lift_up
    action_default_unset lift_up
    bezier_moving_____start_node_name lift_bottom
    bezier_moving_____params0 0 1 1.5 3 0 0 1
    bezier_moving_____params1 0 1

light
    pesel 1009 9 9
    name lamp_hall
    xpos 0
    ypos 220
    zpos 0
    flags 17
    range 600
    power 2.5
    diffuse 1 0.9 0.7
    blinking1 1 0.2 0.8 2 0.1 1 0
    light_linear_scatter 1
skinmesh models\manekin\manekin.x
    pesel 1142 142 142
    name manekin_left
    xpos -140
    ypos 0
    zpos 40
    rotation_angles 0 180 0
    flags 1

)";

// The player's standing and crouching bodies, parked out of the way.
inline void MakePlayerBodies() {
    const float parked[3] = {0, -9999, 0};
    g_Player.m_hObjectStand = g_Player.m_hObject =
        g_Engine.CreateObject(OT_MESH, "models\\box.x", 4, 0, parked);
    g_Player.m_hObjectCrouch = g_Engine.CreateObject(OT_MESH, "models\\box.x", 0x80, 0, parked);
    Check(g_Player.m_hObjectStand && g_Player.m_hObjectCrouch);
    SetObjectName(g_Player.m_hObjectStand, "hero");
    SetObjectName(g_Player.m_hObjectCrouch, "___zz");
}

// Every object deleted through the engine at exit, before the data
// directory and the managers' own destructors go (a skinned mesh's release
// calls the renderer).
inline void ClearObjectsAtExit() {
    static const bool registered = (std::atexit(wftest::ClearObjects), true);
    (void)registered;
}

// A parked object of the skinned model, not of the world, for the whole
// run: a model whose last object goes is freed and read again by its next,
// which would make most of an input's cost.
inline void HoldModel(const char* file) {
    ClearObjectsAtExit();
    const float parked[3] = {0, -9999, 0};
    Check(g_Engine.CreateObject(OT_SKINMESH, file, 0, 0, parked) != nullptr);
}

// The world above, as the only world objects; the sky goes with the rest.
inline void LoadWorld() {
    ClearObjectsAtExit();
    wftest::ClearWorld();
    g_WorldMgr.ProcessWorldData(kWorld, sizeof kWorld - 1, "worlds\\save.w");
}

inline std::vector<uint8_t> Block(const char* name) {
    return Written([name](std::FILE* f) { Check(CSaveMgr::WriteBlock(name, f)); });
}

// Walks the input as the named block; a block the walk takes is then read
// as the load reads it, which must take it whole and stop where the walk
// stopped. Gives whether the walk took it.
inline bool CheckedRead(const char* name, const uint8_t* data, size_t size) {
    os::File in = Stream(data, size);
    savecheck::Walk walk(in.get());
    if (!CSaveMgr::CheckBlock(name, walk)) return false;
    const long walked = std::ftell(in.get());
    std::rewind(in.get());
    Check(CSaveMgr::ReadBlock(name, in.get()));
    Check(std::ftell(in.get()) == walked);
    return true;
}

// One input of a single block's target: read as above, then the block the
// game wrote at the start read back, so that every input starts alike.
inline void RunBlock(const char* name, const std::vector<uint8_t>& first, const uint8_t* data, size_t size) {
    CheckedRead(name, data, size);
    os::File back = Stream(first.data(), first.size());
    Check(CSaveMgr::ReadBlock(name, back.get()));
}

} // namespace savefuzz
