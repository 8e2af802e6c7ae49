editor_undo_pesel 0 0 40
world_general_properties
	fog 3158064 9000 3000 1
	fog_in_game 1
	global_ambient_light 4210752
	background_color 3158064
	farz 12000
	sky_light_use 1
	sky_light_direction 45 45
	sky_light_color 16774880
	sky_light_power 1.2
	sky_mesh models\sky.x
	vertex_ambient_brightness 1.1
	vertex_ambient_contrast 0.9
	vertex_ambient_color 1 0.95 0.9
	sounds_world_bank none

mesh models\arena_floor.x
	pesel 2001 1 1
	name arena_floor
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\arena_wall_ns.x
	pesel 2002 2 2
	name arena_wall_north
	xpos 0
	ypos 0
	zpos 1536
	flags 13

mesh models\arena_wall_ns.x
	pesel 2003 3 3
	name arena_wall_south
	xpos 0
	ypos 0
	zpos -1536
	flags 13

mesh models\arena_wall_ew.x
	pesel 2004 4 4
	name arena_wall_east
	xpos 1536
	ypos 0
	zpos 0
	flags 13

mesh models\arena_wall_ew.x
	pesel 2005 5 5
	name arena_wall_west
	xpos -1536
	ypos 0
	zpos 0
	flags 13

light
	pesel 2006 6 6
	name game_start_point
	xpos 0
	ypos 37
	zpos -600
	range 0
	flags 0
	rotation_angles 0 0 0

mesh models\arena_pillar_a.x
	pesel 2007 7 7
	name arena_pillar_a
	xpos 0
	ypos 0
	zpos 300
	flags 13

mesh models\arena_pillar_b.x
	pesel 2008 8 8
	name arena_pillar_b
	xpos 600
	ypos 0
	zpos -420
	flags 13

mesh models\arena_pillar_c.x
	pesel 2009 9 9
	name arena_pillar_c
	xpos -600
	ypos 0
	zpos -420
	flags 13

mesh models\course_stairs16.x
	pesel 2010 10 10
	name arena_stairs16
	xpos -900
	ypos 0
	zpos 600
	flags 13

mesh models\course_stairs20.x
	pesel 2011 11 11
	name arena_stairs20
	xpos -770
	ypos 0
	zpos 600
	flags 13

mesh models\course_ramp40.x
	pesel 2012 12 12
	name arena_ramp40
	xpos -640
	ypos 0
	zpos 600
	flags 13

mesh models\course_ramp50.x
	pesel 2013 13 13
	name arena_ramp50
	xpos -510
	ypos 0
	zpos 600
	flags 13

mesh models\course_corner.x
	pesel 2014 14 14
	name arena_corner
	xpos -300
	ypos 0
	zpos 900
	flags 13

mesh models\course_ledge.x
	pesel 2015 15 15
	name arena_ledge
	xpos -1100
	ypos 0
	zpos 300
	flags 13

mesh models\course_ledge.x
	pesel 2016 16 16
	name arena_beam
	xpos 900
	ypos 56
	zpos -900
	flags 13

mesh models\arena_platform.x
	pesel 2017 17 17
	name arena_platform
	xpos 600
	ypos 0
	zpos 700
	bezier_moving_____start_node_name arena_platform_0
	bezier_moving_____params0 0 1 0 0 1 0 1
	flags 13

mesh models\arena_door.x
	pesel 2018 18 18
	name arena_door
	xpos 0
	ypos 0
	zpos 1200
	action_general_opt 1 0
	action_door 1 1 90 45 0
	action_console_print Arena door swings
	flags 13

mesh models\arena_switch.x
	pesel 2019 19 19
	name arena_switch
	xpos 120
	ypos 48
	zpos 1180
	action_general_opt 1 1
	action_console_print Arena switch used
	action_give_action_to___mesh arena_door
	action_give_action_to___delay 0
	flags 13

light
	pesel 2020 20 20
	name arena_countdown_zone
	xpos -900
	ypos 32
	zpos -900
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_countdown_turn_on 1
	action_countdown_time_in_seconds 3
	action_countdown_action_on_finish arena_countdown_end
	action_console_print Arena countdown started

light
	pesel 2021 21 21
	name arena_countdown_end
	xpos -900
	ypos 32
	zpos -1200
	range 0
	flags 0
	action_general_opt 1 0
	action_console_print Arena countdown over

light
	pesel 2022 22 22
	name arena_drive_zone
	xpos -300
	ypos 32
	zpos -1200
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_player_move_and_view_turn_on_bezier_walk 1
	action_player_move_and_view_bezier_to_walk_on arena_walk_0
	action_console_print Arena drive started

light
	pesel 2023 23 23
	name arena_restriction_zone
	xpos 300
	ypos 32
	zpos -1200
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_player_move_and_view_turn_on_movement_radius 1
	action_player_move_and_view_movement_radius 200
	action_console_print Arena restriction

light
	pesel 2024 24 24
	name arena_teleport_zone
	xpos 900
	ypos 32
	zpos -1200
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_give_action_to___mesh arena_teleport_target
	action_give_action_to___delay 0
	action_console_print Arena teleport zone

mesh models\arena_switch.x
	pesel 2025 25 25
	name arena_teleport_target
	xpos 1200
	ypos 160
	zpos 0
	flags 1
	rotation_angles 0 -90 0
	action_general_opt 1 0
	action_teleport_player_here 1
	action_console_print Arena teleport

mesh models\arena_ledge_block.x
	pesel 2026 26 26
	name arena_ledge_block
	xpos -1200
	ypos 0
	zpos -900
	flags 13

mesh models\arena_ladder.x
	pesel 2027 27 27
	name arena_ladder
	xpos -1200
	ypos 120
	zpos -1028
	flags 1
	action_general_opt 1 1
	action_general_2 1 0
	action_ladder 1

mesh models\arena_pillar_a.x
	pesel 2028 28 28
	name arena_ledge_pillar
	xpos -1200
	ypos 192
	zpos -836
	flags 13

mesh models\arena_drop_block.x
	pesel 2029 29 29
	name arena_drop_block
	xpos 1200
	ypos 0
	zpos -1100
	flags 13

mesh models\arena_patch_concrete.x
	pesel 2030 30 30
	name arena_patch_concrete
	xpos 264
	ypos 0
	zpos -300
	flags 13

mesh models\arena_patch_metal_plates.x
	pesel 2031 31 31
	name arena_patch_metal_plates
	xpos 392
	ypos 0
	zpos -300
	flags 13

mesh models\arena_patch_wood_planks.x
	pesel 2032 32 32
	name arena_patch_wood_planks
	xpos 520
	ypos 0
	zpos -300
	flags 13

mesh models\arena_patch_dirt.x
	pesel 2033 33 33
	name arena_patch_dirt
	xpos 648
	ypos 0
	zpos -300
	flags 13

mesh models\arena_patch_glass.x
	pesel 2034 34 34
	name arena_patch_glass
	xpos 776
	ypos 0
	zpos -300
	flags 13

mesh models\course_slab.x
	pesel 2035 35 35
	name arena_hurt
	xpos 1420
	ypos 0
	zpos 50
	flag2 67108864
	flags 13

mesh models\course_slab.x
	pesel 2036 36 36
	name arena_kill
	xpos 1420
	ypos 0
	zpos 200
	flag2 4194304
	flags 13

mesh models\box.x
	pesel 2037 37 37
	name arena_barrel
	xpos -700
	ypos 0
	zpos 100
	death_params_1 1 0 0 0 0 1 1 1 1 0 20
	death_params_FX_On_Death explosion_small
	death_params_ExplosionPowerCoef 1.0
	death_params_2 0 1 0 0 0
	death_params_shake_screen 1
	flags 13

light
	pesel 2038 38 38
	name arena_barrel_zone
	xpos -700
	ypos 32
	zpos -100
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_kill_object arena_barrel
	action_kill_delay 0
	action_console_print Arena barrel

light
	pesel 2039 39 39
	name arena_death_zone
	xpos 1200
	ypos 32
	zpos 600
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_default_set HandlePlayerDeath
	action_console_print Arena death handled from here

light
	pesel 2040 40 40
	name PlayerDeathHandler
	xpos 1200
	ypos 32
	zpos 500
	range 0
	flags 0
	action_general_opt 1 0
	action_console_print Arena death handler

skinmesh models\manekin\manekin.x
	pesel 2041 41 41
	name arena_manekin
	xpos 300
	ypos 0
	zpos 950
	rotation_angles 0 180 0
	flags 1

light
	pesel 2042 42 42
	name arena_ladder_foot
	xpos -1200
	ypos 0
	zpos -1128
	range 0
	flags 0

mesh prefabs\special\marker.x
	pesel 2043 43 43
	name generator_sciezek_a
	xpos 480
	ypos 100
	zpos -480
	flags 128
	path_generation 1 96 32 1536 2000

mesh models\arena_path_step32.x
	pesel 2044 44 44
	name arena_path_step32
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\arena_path_terrace.x
	pesel 2045 45 45
	name arena_path_terrace
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\arena_path_step40.x
	pesel 2046 46 46
	name arena_path_step40
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\arena_path_blocker.x
	pesel 2047 47 47
	name arena_path_blocker
	xpos 384
	ypos 0
	zpos -624
	flags 2061

mesh models\arena_path_low_wall.x
	pesel 2048 48 48
	name arena_path_low_wall_a
	xpos 240
	ypos 0
	zpos -800
	flags 13

mesh models\arena_path_low_wall.x
	pesel 2049 49 49
	name arena_path_low_wall_b
	xpos 96
	ypos 0
	zpos -900
	rotation_angles 0 90 0
	flags 13

mesh prefabs\special\hero_stick.x
	pesel 2050 50 50
	name arena_path_stick_a
	xpos 240
	ypos 33
	zpos -770
	flags 8193
	scaling_axis 24 1 1

mesh prefabs\special\hero_stick.x
	pesel 2051 51 51
	name arena_path_stick_b
	xpos 130
	ypos 33
	zpos -900
	flags 8193
	rotation_angles 0 90 0
	scaling_axis 24 1 1

mesh models\arena_far_platform.x
	pesel 2052 52 52
	name arena_far_platform
	xpos 40000
	ypos 0
	zpos 0
	flags 13

mesh prefabs\special\marker.x
	pesel 2053 53 53
	name generator_sciezek_b
	xpos 40000
	ypos 100
	zpos 0
	flags 128
	path_generation 1 96 32 1536 2000

light
	pesel 2054 54 54
	name level_start
	xpos 0
	ypos 37
	zpos -560
	range 0
	flags 0
	action_general_opt 1 0
	action_general_2 0 1
	action_console_print Arena level start
	action_default_set zabron_muzyke
	action_give_action_to___mesh arena_cast_guard
	action_give_action_to___delay 0

mesh prefabs\pickup\shotgun.x
	pesel 2055 55 55
	name arena_pickup_shotgun
	xpos 0
	ypos 0
	zpos -400
	flags 13

mesh prefabs\pickup\glock.x
	pesel 2056 56 56
	name arena_pickup_glock
	xpos -250
	ypos 0
	zpos -500
	flags 13
	action_general_opt 1 0
	action_target_name arena_pickup_chime

mesh prefabs\pickup\m67_low.x
	pesel 2057 57 57
	name arena_pickup_grenade
	xpos 250
	ypos 0
	zpos -500
	flags 13

mesh prefabs\pickup\mp.x
	pesel 2058 58 58
	name arena_pickup_ammo
	xpos -400
	ypos 0
	zpos -250
	flags 13

mesh prefabs\pickup\m67_low.x
	pesel 2059 59 59
	name arena_pickup_grenade_b
	xpos 400
	ypos 0
	zpos -250
	flags 13

light
	pesel 2060 60 60
	name arena_pickup_chime
	xpos -250
	ypos 32
	zpos -560
	range 0
	flags 0
	action_general_opt 1 0
	action_console_print Arena pickup taken

mesh prefabs\special\marker.x
	pesel 2061 61 61
	name arena_cast_guard
	xpos -200
	ypos 0
	zpos 200
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_guard
	action_respawn_character_phase0 czeka
	action_respawn_character_phase1 czeka
	action_respawn_params 0 0
	action_give_action_to___mesh arena_cast_civilian
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2062 62 62
	name arena_cast_civilian
	xpos -100
	ypos 0
	zpos 200
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_civilian
	action_respawn_character_phase0 nuci
	action_respawn_character_phase1 nuci
	action_respawn_params 0 0
	action_give_action_to___mesh arena_cast_runner
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2063 63 63
	name arena_cast_bot
	xpos 100
	ypos 0
	zpos 200
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_bot
	action_respawn_character_phase0 bot_czeka
	action_respawn_character_phase1 bot_czeka
	action_respawn_params 0 0
	action_give_action_to___mesh arena_blast_bot
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2064 64 64
	name arena_cast_runner
	xpos 200
	ypos 0
	zpos 200
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_runner
	action_respawn_character_phase0 czeka
	action_respawn_character_phase1 czeka
	action_respawn_params 0 0
	action_give_action_to___mesh arena_cast_sentry
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2065 65 65
	name arena_cast_sentry
	xpos -900
	ypos 0
	zpos -600
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_guard
	action_respawn_character_phase0 pilnuje
	action_respawn_character_phase1 pilnuje
	action_respawn_params 0 0
	action_give_action_to___mesh arena_cast_rider
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2066 66 66
	name arena_cast_rider
	xpos 600
	ypos 0
	zpos 700
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_civilian
	action_respawn_character_phase0 jedzie
	action_respawn_character_phase1 jedzie
	action_respawn_params 0 0
	action_give_action_to___mesh arena_cast_far
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2067 67 67
	name arena_cast_far
	xpos 40000
	ypos 0
	zpos 0
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_runner
	action_respawn_character_phase0 stoi
	action_respawn_character_phase1 stoi
	action_respawn_params 0 0
	action_give_action_to___mesh arena_cast_metal_runner
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2068 68 68
	name arena_cast_metal_runner
	xpos 940
	ypos 0
	zpos -96
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_runner
	action_respawn_character_phase0 biegnie_tam
	action_respawn_character_phase1 biegnie_tam
	action_respawn_params 0 0

mesh prefabs\special\marker.x
	pesel 2069 69 69
	name arena_blast_bot
	xpos 1000
	ypos 0
	zpos 1200
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_bot
	action_respawn_character_phase0 bot_czeka
	action_respawn_character_phase1 bot_czeka
	action_respawn_params 0 0
	action_give_action_to___mesh arena_cover_bot_a
	action_give_action_to___delay 0

light
	pesel 2070 70 70
	name arena_sentry_south
	xpos -900
	ypos 0
	zpos -820
	range 0
	flags 0

light
	pesel 2071 71 71
	name arena_sentry_east
	xpos -680
	ypos 0
	zpos -600
	range 0
	flags 0

light
	pesel 2072 72 72
	name arena_sentry_north
	xpos -900
	ypos 0
	zpos -380
	range 0
	flags 0

light
	pesel 2073 73 73
	name arena_sentry_west
	xpos -1120
	ypos 0
	zpos -600
	range 0
	flags 0

mesh models\arena_metal_strip.x
	pesel 2074 74 74
	name arena_metal_strip
	xpos 1100
	ypos 0
	zpos -96
	flags 13

light
	pesel 2075 75 75
	name arena_metal_strip_listen
	xpos 1100
	ypos 0
	zpos -396
	range 0
	flags 0

mesh prefabs\special\marker.x
	pesel 2076 76 76
	name arena_metal_strip_west
	xpos 940
	ypos 0
	zpos -96
	flags 128

mesh prefabs\special\marker.x
	pesel 2077 77 77
	name arena_metal_strip_east
	xpos 1260
	ypos 0
	zpos -96
	flags 128

mesh prefabs\special\marker.x
	pesel 2078 78 78
	name arena_cast_bot_out
	xpos 39840
	ypos 0
	zpos -160
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_cast_bot

mesh prefabs\special\marker.x
	pesel 2079 79 79
	name arena_blast_bot_out
	xpos 40160
	ypos 0
	zpos -160
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_blast_bot

mesh prefabs\special\marker.x
	pesel 2080 80 80
	name arena_cover_bot_a_out
	xpos 39840
	ypos 0
	zpos 160
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_cover_bot_a

mesh prefabs\special\marker.x
	pesel 2081 81 81
	name arena_cover_bot_b_out
	xpos 40160
	ypos 0
	zpos 160
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_cover_bot_b

mesh prefabs\special\marker.x
	pesel 2082 82 82
	name arena_cast_civilian_spot
	xpos -70
	ypos 0
	zpos 0
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_cast_civilian

mesh models\arena_cast_trigger.x
	pesel 2083 83 83
	name arena_cast_guard_trigger
	xpos 0
	ypos 0
	zpos -380
	flags 128
	action_general_opt 1 1
	action_general_2 1 1
	action_set_phase_for arena_cast_guard
	action_phase_name mierzy
	action_console_print Arena guard takes aim

mesh models\arena_cast_trigger.x
	pesel 2084 84 84
	name arena_cast_civilian_trigger
	xpos 0
	ypos 0
	zpos -320
	flags 128
	action_general_opt 1 1
	action_general_2 1 1
	action_give_action_to___mesh arena_cast_civilian_spot
	action_give_action_to___delay 0
	action_console_print Arena civilian moved

mesh models\arena_cast_trigger.x
	pesel 2085 85 85
	name arena_cast_runner_trigger
	xpos 0
	ypos 0
	zpos -260
	flags 128
	action_general_opt 1 1
	action_general_2 1 1
	action_set_phase_for arena_cast_runner
	action_phase_name odchodzi
	action_console_print Arena runner goes

mesh models\arena_range_wall.x
	pesel 2086 86 86
	name arena_range_wall
	xpos -480
	ypos 0
	zpos -200
	flags 13

mesh models\arena_range_window_glass.x
	pesel 2087 87 87
	name arena_range_window_glass
	xpos -344
	ypos 0
	zpos -200
	flags 13

mesh models\arena_range_sand.x
	pesel 2088 88 88
	name arena_range_sand
	xpos -400
	ypos 0
	zpos -200
	flags 13

mesh models\arena_range_metal_plates.x
	pesel 2089 89 89
	name arena_range_metal_plates
	xpos -560
	ypos 0
	zpos -200
	flags 13

mesh models\arena_range_wood_planks.x
	pesel 2090 90 90
	name arena_range_wood_planks
	xpos -616
	ypos 0
	zpos -200
	flags 13

mesh models\arena_range_pool.x
	pesel 2091 91 91
	name arena_range_pool
	xpos -300
	ypos 2
	zpos -380
	flags 13

mesh models\arena_range_curb.x
	pesel 2092 92 92
	name arena_range_curb
	xpos -300
	ypos 0
	zpos -380
	flags 13

mesh models\arena_range_crate.x
	pesel 2093 93 93
	name arena_range_crate
	xpos -300
	ypos 24
	zpos -280
	flags 13
	rigid_body_physics_general 1 12 1
	rigid_body_physics_friction_coef 0.8
	rigid_body_physics_react_after_bullet_hit 1

mesh models\arena_range_turret.x
	pesel 2094 94 94
	name arena_range_turret
	xpos -560
	ypos 288
	zpos -560
	action_general_opt 1 1
	action_general_2 1 1
	action_shoot_general 1 3 0
	action_shoot_target hero
	action_shoot_weapon Glock
	action_console_print Arena turret fires
	flags 13

light
	pesel 2095 95 95
	name arena_range_stand
	xpos -480
	ypos 0
	zpos -420
	range 0
	flags 0

mesh prefabs\special\marker.x
	pesel 2096 96 96
	name arena_run_goal
	xpos 1000
	ypos 0
	zpos 200
	flags 128

light
	pesel 2097 97 97
	name arena_run_zone
	xpos 1100
	ypos 32
	zpos -150
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_character_name_runs_to arena_cast_runner
	action_character_runs_to_target arena_run_goal
	action_character_uses_bezier arena_run_curve
	action_character_set_phase_on_target stoi
	action_character_runs_to_animation_name biegnie_2
	action_console_print Arena runner sent

light
	pesel 2098 98 98
	name arena_wander_zone
	xpos 1100
	ypos 32
	zpos 150
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_set_phase_for arena_cast_civilian
	action_phase_name chodzi
	action_give_action_to___mesh arena_walk_bot_a
	action_give_action_to___delay 0
	action_console_print Arena wander starts

mesh prefabs\special\marker.x
	pesel 2099 99 99
	name arena_walk_bot_a
	xpos 760
	ypos 0
	zpos -120
	flags 128
	rotation_angles 0 90 0
	action_general_opt 1 0
	action_respawn_character_name arena_walker
	action_respawn_character_phase0 bot_chodzi
	action_respawn_character_phase1 bot_chodzi
	action_respawn_params 0 0
	action_give_action_to___mesh arena_walk_bot_b
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2100 100 100
	name arena_walk_bot_b
	xpos 1000
	ypos 0
	zpos -120
	flags 128
	rotation_angles 0 -90 0
	action_general_opt 1 0
	action_respawn_character_name arena_walker
	action_respawn_character_phase0 bot_chodzi
	action_respawn_character_phase1 bot_chodzi
	action_respawn_params 0 0

mesh prefabs\special\marker.x
	pesel 2101 101 101
	name wp_a
	xpos -250
	ypos 0
	zpos 450
	flags 128

mesh prefabs\special\marker.x
	pesel 2102 102 102
	name wp_b
	xpos -250
	ypos 0
	zpos 0
	flags 128

mesh models\arena_cover_wall.x
	pesel 2103 103 103
	name arena_cover_wall_a
	xpos -1004
	ypos 0
	zpos -350
	rotation_angles 0 0 0
	flags 13

mesh models\arena_cover_wall.x
	pesel 2104 104 104
	name arena_cover_wall_b
	xpos -1100
	ypos 0
	zpos -254
	rotation_angles 0 90 0
	flags 13

mesh models\arena_corridor_wall.x
	pesel 2105 105 105
	name arena_corridor_wall_n
	xpos 1224
	ypos 0
	zpos -1200
	rotation_angles 0 0 0
	flags 13

mesh models\arena_corridor_wall.x
	pesel 2106 106 106
	name arena_corridor_wall_s
	xpos 1224
	ypos 0
	zpos -1488
	rotation_angles 0 0 0
	flags 13

mesh prefabs\special\hero_stick.x
	pesel 2107 107 107
	name arena_bot_stick
	xpos 100
	ypos 33
	zpos 320
	flags 8193
	rotation_angles 0 180 0
	scaling_axis 24 1 1

mesh prefabs\special\marker.x
	pesel 2108 108 108
	name arena_guard_patrol
	xpos -300
	ypos 0
	zpos 200
	flags 128
	action_general_opt 1 0
	action_set_phase_for arena_cast_guard
	action_phase_name patrol_a

mesh prefabs\special\marker.x
	pesel 2109 109 109
	name arena_bot_chase
	xpos 300
	ypos 0
	zpos 200
	flags 128
	action_general_opt 1 0
	action_set_phase_for arena_cast_bot
	action_phase_name estimate

mesh prefabs\special\marker.x
	pesel 2110 110 110
	name arena_patrol_view
	xpos 550
	ypos 0
	zpos 225
	flags 128

mesh prefabs\special\marker.x
	pesel 2111 111 111
	name arena_chase_hide
	xpos -1040
	ypos 0
	zpos -390
	flags 128

light
	pesel 2112 112 112
	name arena_exit_zone
	xpos -1300
	ypos 32
	zpos 1300
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_start_world worlds\arena_b.w
	action_console_print Arena exit

mesh models\arena_rocket_target.x
	pesel 2113 113 113
	name arena_rocket_target
	xpos 1528
	ypos 96
	zpos -450
	action_general_opt 1 0
	action_action_if_aimed_and_shot_with_rocket 1
	action_give_action_to___mesh arena_rocket_gate
	action_give_action_to___delay 0
	action_console_print Arena rocket target hit
	flags 13

mesh models\arena_door.x
	pesel 2114 114 114
	name arena_rocket_gate
	xpos 1520
	ypos 0
	zpos -700
	rotation_angles 0 90 0
	action_general_opt 1 0
	action_door 1 1 90 45 0
	action_console_print Arena gate opens
	flags 13

light
	pesel 2115 115 115
	name arena_rocket_stand
	xpos 1000
	ypos 0
	zpos -450
	range 0
	flags 0
	rotation_angles 0 90 0

mesh prefabs\pickup\glauncher.x
	pesel 2116 116 116
	name arena_pickup_glauncher
	xpos 400
	ypos 0
	zpos -500
	flags 13

light
	pesel 2117 117 117
	name arena_knife_stand
	xpos -100
	ypos 0
	zpos 100
	range 0
	flags 0

mesh models\box.x
	pesel 2118 118 118
	name arena_blast_barrel
	xpos 1000
	ypos 0
	zpos 1260
	death_params_1 1 0 0 0 0 1 1 1 1 0 20
	death_params_FX_On_Death explosion_weak
	death_params_2 0 1 0 0 0
	flags 13

mesh prefabs\special\marker.x
	pesel 2119 119 119
	name arena_blast_fuse
	xpos 1000
	ypos 0
	zpos 1360
	flags 128
	action_general_opt 1 0
	action_kill_object arena_blast_barrel
	action_kill_delay 0
	action_console_print Arena blast barrel

mesh prefabs\special\marker.x
	pesel 2120 120 120
	name arena_lookout_post
	xpos 1300
	ypos 0
	zpos 1480
	flags 128
	rotation_angles 0 190 0
	action_general_opt 1 0
	action_respawn_character_name arena_lookout
	action_respawn_character_phase0 wartuje
	action_respawn_character_phase1 wartuje
	action_respawn_params 0 0

light
	pesel 2121 121 121
	name arena_lookout_approach
	xpos 1340
	ypos 0
	zpos 1000
	range 0
	flags 0

mesh models\arena_cast_trigger.x
	pesel 2122 122 122
	name arena_lookout_trigger
	xpos 1340
	ypos 0
	zpos 1030
	flags 128
	action_general_opt 1 1
	action_general_2 1 1
	action_give_action_to___mesh arena_lookout_post
	action_give_action_to___delay 0
	action_console_print Arena lookout at its post

light
	pesel 2123 123 123
	name arena_lookout_view
	xpos 1300
	ypos 0
	zpos 1140
	range 0
	flags 0

mesh prefabs\special\marker.x
	pesel 2124 124 124
	name arena_civilian_talk
	xpos -100
	ypos 0
	zpos 300
	flags 128
	action_general_opt 1 0
	action_set_phase_for arena_cast_civilian
	action_phase_name chodzi

mesh prefabs\special\marker.x
	pesel 2125 125 125
	name arena_lookout_volley
	xpos 1300
	ypos 0
	zpos 1380
	flags 128
	action_general_opt 1 0
	action_set_phase_for arena_lookout_post
	action_phase_name salwa

light
	pesel 2126 126 126
	name arena_checkpoint_zone
	xpos 700
	ypos 32
	zpos 200
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_checkpoint_checkpoint 1
	action_console_print Arena checkpoint

light
	pesel 2127 127 127
	name arena_cover_view
	xpos 726
	ypos 0
	zpos 420
	range 0
	flags 0

mesh models\arena_path_low_wall.x
	pesel 2128 128 128
	name arena_cover_low_a
	xpos 750
	ypos 0
	zpos 900
	flags 13

mesh prefabs\special\hero_stick.x
	pesel 2129 129 129
	name arena_cover_stick_a
	xpos 750
	ypos 33
	zpos 870
	flags 8193
	rotation_angles 0 180 0
	scaling_axis 24 1 1

mesh models\arena_path_low_wall.x
	pesel 2130 130 130
	name arena_cover_low_b
	xpos 0
	ypos 0
	zpos -1350
	flags 13

mesh prefabs\special\hero_stick.x
	pesel 2131 131 131
	name arena_cover_stick_b
	xpos 0
	ypos 33
	zpos -1320
	flags 8193
	rotation_angles 0 0 0
	scaling_axis 10 1 1

mesh prefabs\special\marker.x
	pesel 2132 132 132
	name arena_cover_bot_a
	xpos 750
	ypos 0
	zpos 1050
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_cover_bot
	action_respawn_character_phase0 bot_stoi
	action_respawn_character_phase1 bot_stoi
	action_respawn_params 0 0
	action_respawn_can_throw_grenades 1
	action_give_action_to___mesh arena_cover_bot_b
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2133 133 133
	name arena_cover_bot_b
	xpos 0
	ypos 0
	zpos -1500
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_cover_bot_gora
	action_respawn_character_phase0 bot_stoi
	action_respawn_character_phase1 bot_stoi
	action_respawn_params 0 0
	action_respawn_can_throw_grenades 1

mesh prefabs\special\marker.x
	pesel 2134 134 134
	name arena_cast_runner_out
	xpos 39840
	ypos 0
	zpos 0
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_cast_runner

mesh prefabs\special\marker.x
	pesel 2135 135 135
	name arena_cast_metal_runner_out
	xpos 40160
	ypos 0
	zpos 0
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_cast_metal_runner

mesh prefabs\special\marker.x
	pesel 2136 136 136
	name arena_walk_bot_a_out
	xpos 39840
	ypos 0
	zpos 0
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_walk_bot_a

mesh prefabs\special\marker.x
	pesel 2137 137 137
	name arena_walk_bot_b_out
	xpos 40160
	ypos 0
	zpos 0
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_walk_bot_b

mesh prefabs\special\marker.x
	pesel 2138 138 138
	name arena_walk_view
	xpos -70
	ypos 236
	zpos -80
	flags 128

mesh prefabs\special\marker.x
	pesel 2139 139 139
	name arena_lookout_post_out
	xpos 40000
	ypos 0
	zpos -160
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_lookout_post

mesh models\yard_pane_frame.x
	pesel 2140 140 140
	name arena_pane_frame
	xpos -600
	ypos 0
	zpos 1300
	flags 13

mesh models\yard_pane.x
	pesel 2141 141 141
	name arena_pane
	xpos -600
	ypos 0
	zpos 1300
	flags 1
	sector_idx 41
	death_params_1 1 1 0 0 0 0 1 1 1 0 10
	death_params_pane_crash_on 1
	death_params_pane_crash_params 2 1 0 2 1 1.8 1 0.2
	death_params_ActivateObjectName arena_pane_gone

light
	pesel 2142 142 142
	name arena_pane_gone
	xpos -600
	ypos 216
	zpos 1300
	range 0
	flags 0
	action_general_opt 1 0
	action_render_params_delete_sector 41

light
	pesel 2143 143 143
	name arena_fight_zone
	xpos 0
	ypos 32
	zpos 100
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_give_action_to___mesh arena_cast_bot
	action_give_action_to___delay 0
	action_console_print Arena fight starts

mesh prefabs\special\marker.x
	pesel 2144 144 144
	name arena_guard_aimed_patrol
	xpos -300
	ypos 0
	zpos 240
	flags 128
	action_general_opt 1 0
	action_set_phase_for arena_cast_guard
	action_phase_name patrol_celuje

mesh prefabs\special\marker.x
	pesel 2145 145 145
	name arena_blast_near
	xpos 450
	ypos 0
	zpos 420
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_cast_runner

mesh models\arena_covered_wall.x
	pesel 2146 146 146
	name arena_covered_wall
	xpos 976
	ypos 0
	zpos 125
	flags 13

mesh prefabs\special\marker.x
	pesel 2147 147 147
	name arena_blast_covered
	xpos 1034
	ypos 0
	zpos 125
	flags 128
	action_general_opt 1 0
	action_teleport_character_here arena_cast_guard
