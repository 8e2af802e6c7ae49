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

mesh models\level_10_ground.x
	pesel 2001 1 1
	name level_10_ground
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\level_10_wall_ns.x
	pesel 2002 2 2
	name level_10_wall_north
	xpos 0
	ypos 0
	zpos 1024
	flags 13

mesh models\level_10_wall_ns.x
	pesel 2003 3 3
	name level_10_wall_south
	xpos 0
	ypos 0
	zpos -1024
	flags 13

mesh models\level_10_wall_ew.x
	pesel 2004 4 4
	name level_10_wall_east
	xpos 1024
	ypos 0
	zpos 0
	flags 13

mesh models\level_10_wall_ew.x
	pesel 2005 5 5
	name level_10_wall_west
	xpos -1024
	ypos 0
	zpos 0
	flags 13

light
	pesel 2006 6 6
	name game_start_point
	xpos 4440
	ypos 562
	zpos -1606
	range 0
	flags 0
	rotation_angles 0 0 0

mesh models\level_10_pad.x
	pesel 2007 7 7
	name level_10_pad
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\level_lamp_post.x
	pesel 2008 8 8
	name level_10_lamp_post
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
	action_console_print level_10 lamp lit

mesh models\level_10_cliff.x
	pesel 2013 13 13
	name level_10_cliff
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\level_10_helipad.x
	pesel 2014 14 14
	name level_10_helipad
	xpos 4440
	ypos 525
	zpos -806
	flags 13

mesh models\level_10_cover0.x
	pesel 2015 15 15
	name level_10_cover0
	xpos 4140
	ypos 525
	zpos -1236
	flags 13

mesh models\level_10_cover1.x
	pesel 2016 16 16
	name level_10_cover1
	xpos 4740
	ypos 525
	zpos -1236
	flags 13

mesh models\level_10_cover2.x
	pesel 2017 17 17
	name level_10_cover2
	xpos 4320
	ypos 525
	zpos -1406
	flags 13

mesh prefabs\special\marker.x
	pesel 2018 18 18
	name generator_sciezek_10
	xpos 4440
	ypos 625
	zpos -1106
	flags 128
	path_generation 1 96 32 1536 2000

mesh models\level_10_heli.x
	pesel 2019 19 19
	name heli
	xpos 4440
	ypos 1240
	zpos -806
	flags 13

mesh models\level_10_minigun.x
	pesel 2020 20 20
	name minigun
	xpos 4440
	ypos 1240
	zpos -806
	link_by_socket 1 heli gun_r
	flags 13

mesh models\level_10_minigun.x
	pesel 2021 21 21
	name minigun_l
	xpos 4440
	ypos 1240
	zpos -806
	link_by_socket 1 heli gun_l
	flags 13

skinmesh models\drabinka\drabinka.x
	pesel 2022 22 22
	name drabinka
	xpos 4440
	ypos 1240
	zpos -806
	flags 1
	link_by_socket 1 heli ladder

mesh prefabs\special\marker.x
	pesel 2023 23 23
	name general_wp_pad
	xpos 4440
	ypos 533
	zpos -806
	flags 128

mesh prefabs\special\marker.x
	pesel 2024 24 24
	name generalspawn
	xpos 4700
	ypos 525
	zpos -646
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name general
	action_respawn_character_phase0 czeka
	action_respawn_character_phase1 czeka
	action_respawn_params 0 0

light
	pesel 2025 25 25
	name level_10_fight
	xpos 4440
	ypos 562
	zpos -1606
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_give_action_to___mesh generalspawn
	action_give_action_to___delay 0
	action_console_print level_10 fight

light
	pesel 2026 26 26
	name level_10_pad_checkpoint
	xpos 4440
	ypos 557
	zpos -1102
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_checkpoint_checkpoint 1
	action_console_print level_10_pad_checkpoint checkpoint

light
	pesel 2027 27 27
	name tp_hero
	xpos 3800
	ypos 562
	zpos -806
	range 0
	flags 0
	rotation_angles 0 90 0
	action_general_opt 1 0
	action_teleport_player_here 1
	action_console_print level_10 tp_hero

light
	pesel 2028 28 28
	name tp_general
	xpos 4700
	ypos 525
	zpos -646
	range 0
	flags 0

light
	pesel 2029 29 29
	name camtarget_final
	xpos 4440
	ypos 525
	zpos -806
	range 0
	flags 0
	action_general_opt 1 0
	action_default_set finale_done
	action_console_print level_10 finale done

mesh prefabs\special\marker.x
	pesel 2030 30 30
	name level_10_quiet
	xpos 4440
	ypos 562
	zpos -1606
	flags 128
	action_general_opt 1 0
	action_default_set zabron_muzyke

light
	pesel 2031 31 31
	name outro_done
	xpos 3800
	ypos 562
	zpos -806
	range 0
	flags 0
	action_general_opt 1 0
	action_default_set credits
	action_player_move_and_view_turn_on_panoramic_screen 1
	action_console_print level_10 credits
