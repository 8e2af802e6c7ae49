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

mesh models\level_02_ground.x
	pesel 2001 1 1
	name level_02_ground
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\level_02_wall_ns.x
	pesel 2002 2 2
	name level_02_wall_north
	xpos 0
	ypos 0
	zpos 2880
	flags 13

mesh models\level_02_wall_ns.x
	pesel 2003 3 3
	name level_02_wall_south
	xpos 0
	ypos 0
	zpos -1024
	flags 13

mesh models\level_02_wall_ew.x
	pesel 2004 4 4
	name level_02_wall_east
	xpos 1024
	ypos 0
	zpos 0
	flags 13

mesh models\level_02_wall_ew.x
	pesel 2005 5 5
	name level_02_wall_west
	xpos -1024
	ypos 0
	zpos 0
	flags 13

light
	pesel 2006 6 6
	name game_start_point
	xpos 0
	ypos 37
	zpos -400
	range 0
	flags 0
	rotation_angles 0 0 0

mesh models\level_02_shed.x
	pesel 2007 7 7
	name level_02_shed
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\level_lamp_post.x
	pesel 2008 8 8
	name level_02_lamp_post
	xpos 0
	ypos 0
	zpos 300
	flags 13

mesh prefabs\special\marker.x
	pesel 2009 9 9
	name generator_sciezek_1
	xpos 300
	ypos 100
	zpos 0
	flags 128
	path_generation 1 96 32 1536 2000

mesh prefabs\special\marker.x
	pesel 2010 10 10
	name self_delete
	xpos -300
	ypos 8
	zpos 0
	flags 128

mesh prefabs\special\marker.x
	pesel 2011 11 11
	name self_delete
	xpos -500
	ypos 8
	zpos 200
	flags 128

light
	pesel 2012 12 12
	name level_start
	xpos 0
	ypos 180
	zpos 290
	range 0
	flags 0
	action_general_opt 1 0
	action_general_2 0 1
	action_default_set_fx yard_lamp_glow
	action_console_print level_02 lamp lit

mesh models\level_02_harbour.x
	pesel 2013 13 13
	name water
	xpos -500
	ypos 2
	zpos 500
	flags 13

mesh models\level_02_crate.x
	pesel 2014 14 14
	name dock_crate
	xpos -150
	ypos 0
	zpos -100
	flags 13

light
	pesel 2015 15 15
	name harbour_view
	xpos -500
	ypos 0
	zpos -100
	range 0
	flags 0

light
	pesel 2016 16 16
	name level_02_quay_checkpoint
	xpos -150
	ypos 32
	zpos 0
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_checkpoint_checkpoint 1
	action_console_print level_02_quay_checkpoint checkpoint

mesh models\level_02_submarine.x
	pesel 2017 17 17
	name l8_Submarine
	xpos -220
	ypos 0
	zpos 270
	flags 13

mesh models\level_02_cannon.x
	pesel 2018 18 18
	name l8_dzialko
	xpos -220
	ypos 0
	zpos 270
	link_by_socket 1 l8_Submarine deck
	flags 13

mesh models\level_02_probe.x
	pesel 2019 19 19
	name l8_Submarine_patch
	xpos -220
	ypos 0
	zpos 270
	link_by_socket 1 l8_Submarine patch
	flags 13

mesh prefabs\special\marker.x
	pesel 2020 20 20
	name l8_MarkerGracza0
	xpos -40
	ypos 8
	zpos -400
	flags 128

mesh prefabs\special\marker.x
	pesel 2021 21 21
	name l8_MarkerSubmarine0
	xpos -220
	ypos 0
	zpos 270
	flags 128

mesh prefabs\special\marker.x
	pesel 2022 22 22
	name l8_MarkerGracza1
	xpos -40
	ypos 8
	zpos 90
	flags 128

mesh prefabs\special\marker.x
	pesel 2023 23 23
	name l8_MarkerSubmarine1
	xpos -220
	ypos 0
	zpos 490
	flags 128

mesh prefabs\special\marker.x
	pesel 2024 24 24
	name l8_MarkerGracza2
	xpos -40
	ypos 8
	zpos 580
	flags 128

mesh prefabs\special\marker.x
	pesel 2025 25 25
	name l8_MarkerSubmarine2
	xpos -220
	ypos 0
	zpos 980
	flags 128

mesh prefabs\special\marker.x
	pesel 2026 26 26
	name l8_MarkerGracza3
	xpos -40
	ypos 8
	zpos 1070
	flags 128

mesh prefabs\special\marker.x
	pesel 2027 27 27
	name l8_MarkerSubmarine3
	xpos -220
	ypos 0
	zpos 1470
	flags 128

mesh prefabs\special\marker.x
	pesel 2028 28 28
	name l8_MarkerGracza4
	xpos -40
	ypos 8
	zpos 1560
	flags 128

mesh prefabs\special\marker.x
	pesel 2029 29 29
	name l8_MarkerSubmarine4
	xpos -220
	ypos 0
	zpos 1960
	flags 128

mesh prefabs\special\marker.x
	pesel 2030 30 30
	name l8_MarkerGracza5
	xpos -40
	ypos 8
	zpos 2050
	flags 128

mesh prefabs\special\marker.x
	pesel 2031 31 31
	name l8_MarkerSubmarine5
	xpos -220
	ypos 0
	zpos 2420
	flags 128

mesh models\level_02_crane.x
	pesel 2032 32 32
	name level_02_crane1
	xpos -90
	ypos 0
	zpos 150
	flags 13

mesh models\level_02_crane.x
	pesel 2033 33 33
	name level_02_crane2
	xpos -90
	ypos 0
	zpos 1300
	flags 13

mesh models\level_02_cover.x
	pesel 2034 34 34
	name level_02_cover0
	xpos 40
	ypos 0
	zpos 400
	flags 13

mesh models\level_02_cover.x
	pesel 2035 35 35
	name level_02_cover1
	xpos -10
	ypos 0
	zpos 1500
	flags 13

mesh models\level_02_warehouse.x
	pesel 2036 36 36
	name level_02_warehouse
	xpos 180
	ypos 0
	zpos 2420
	flags 13

mesh prefabs\special\marker.x
	pesel 2037 37 37
	name level_02_warehouse_inside
	xpos 100
	ypos 64
	zpos 2400
	flags 128

light
	pesel 2038 38 38
	name l2_tank1_view
	xpos 40
	ypos 0
	zpos 2340
	range 0
	flags 0

light
	pesel 2039 39 39
	name l2_tank2_view
	xpos 160
	ypos 0
	zpos 2340
	range 0
	flags 0

light
	pesel 2040 40 40
	name level_02_warehouse_checkpoint
	xpos 100
	ypos 32
	zpos 2300
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_checkpoint_checkpoint 1
	action_console_print level_02_warehouse_checkpoint checkpoint

mesh models\level_02_tank.x
	pesel 2041 41 41
	name l2_tank1
	xpos 40
	ypos 0
	zpos 2520
	death_params_1 1 1 0 0 0 1 1 1 1 0 20
	death_params_FX_On_Death explosion_small
	death_params_ExplosionPowerCoef 1.0
	death_params_2 0 1 0 0 0
	death_params_ActivateObjectName l2_tank1_down
	flags 13

mesh prefabs\special\marker.x
	pesel 2042 42 42
	name l2_tank1_down
	xpos 40
	ypos 0
	zpos 2520
	flags 128
	action_general_opt 1 0
	action_default_set tank1_down
	action_console_print level_02 tank1_down

mesh models\level_02_tank.x
	pesel 2043 43 43
	name l2_tank2
	xpos 160
	ypos 0
	zpos 2520
	death_params_1 1 1 0 0 0 1 1 1 1 0 20
	death_params_FX_On_Death explosion_small
	death_params_ExplosionPowerCoef 1.0
	death_params_2 0 1 0 0 0
	death_params_ActivateObjectName l2_tank2_down
	flags 13

mesh prefabs\special\marker.x
	pesel 2044 44 44
	name l2_tank2_down
	xpos 160
	ypos 0
	zpos 2520
	flags 128
	action_general_opt 1 0
	action_default_set tank2_down
	action_console_print level_02 tank2_down

mesh prefabs\special\marker.x
	pesel 2045 45 45
	name level_02_harbour_exit
	xpos 500
	ypos 8
	zpos 2500
	flags 128

mesh prefabs\special\marker.x
	pesel 2046 46 46
	name level_02_tanks_done
	xpos 500
	ypos 8
	zpos 2500
	flags 128
	action_general_opt 1 0
	action_add_new_objective L2O3
	action_console_print level_02 tanks done

mesh models\level_02_basin_north.x
	pesel 2047 47 47
	name level_02_basin_north
	xpos -500
	ypos 2
	zpos 500
	flags 13

mesh models\level_02_ground_north.x
	pesel 2048 48 48
	name level_02_ground_north
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\level_02_wall_north_ew.x
	pesel 2049 49 49
	name level_02_wall_east_north
	xpos 1024
	ypos 0
	zpos 0
	flags 13

mesh models\level_02_wall_north_ew.x
	pesel 2050 50 50
	name level_02_wall_west_north
	xpos -1024
	ypos 0
	zpos 0
	flags 13

light
	pesel 2051 51 51
	name level_02_story_start
	xpos 0
	ypos 37
	zpos -400
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_add_new_objective L2O1

light
	pesel 2052 52 52
	name level_02_ambush
	xpos -40
	ypos 32
	zpos 250
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_give_action_to___mesh level_02_bot0
	action_give_action_to___delay 0
	action_console_print level_02 ambush

light
	pesel 2053 53 53
	name level_02_depot
	xpos 100
	ypos 32
	zpos 2180
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_add_new_objective L2O2
	action_console_print level_02 depot

mesh prefabs\special\marker.x
	pesel 2054 54 54
	name level_02_bot0
	xpos 40
	ypos 0
	zpos 440
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_cover_bot
	action_respawn_character_phase0 bot_stoi
	action_respawn_character_phase1 bot_stoi
	action_respawn_params 0 0
	action_give_action_to___mesh level_02_bot1
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2055 55 55
	name level_02_bot1
	xpos -10
	ypos 0
	zpos 1540
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name arena_cover_bot
	action_respawn_character_phase0 bot_stoi
	action_respawn_character_phase1 bot_stoi
	action_respawn_params 0 0
	action_give_action_to___mesh level_02_guard
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2056 56 56
	name level_02_guard
	xpos 280
	ypos 0
	zpos 2270
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name level_guard
	action_respawn_character_phase0 stoi
	action_respawn_character_phase1 stoi
	action_respawn_params 0 0
