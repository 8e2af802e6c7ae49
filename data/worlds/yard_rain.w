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

mesh models\yard_ground.x
	pesel 2001 1 1
	name yard_ground
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\yard_wall_ns.x
	pesel 2002 2 2
	name yard_wall_north
	xpos 0
	ypos 0
	zpos 2048
	flags 13

mesh models\yard_wall_ns.x
	pesel 2003 3 3
	name yard_wall_south
	xpos 0
	ypos 0
	zpos -2048
	flags 13

mesh models\yard_wall_ew.x
	pesel 2004 4 4
	name yard_wall_east
	xpos 2048
	ypos 0
	zpos 0
	flags 13

mesh models\yard_wall_ew.x
	pesel 2005 5 5
	name yard_wall_west
	xpos -2048
	ypos 0
	zpos 0
	flags 13

light
	pesel 2006 6 6
	name game_start_point
	xpos 0
	ypos 37
	zpos -500
	range 0
	flags 0
	rotation_angles 0 0 0

mesh models\yard_backdrop.x
	pesel 2007 7 7
	name yard_backdrop
	xpos 0
	ypos 0
	zpos 300
	flags 13

mesh models\yard_barrel.x
	pesel 2008 8 8
	name yard_barrel
	xpos -500
	ypos 0
	zpos 100
	flags 13

mesh models\yard_fountain.x
	pesel 2009 9 9
	name yard_fountain_base
	xpos 300
	ypos 0
	zpos 100
	flags 13

mesh models\yard_lamp_wall.x
	pesel 2010 10 10
	name yard_lamp_wall
	xpos 1100
	ypos 0
	zpos 800
	flags 13

mesh models\yard_lamp_post.x
	pesel 2011 11 11
	name yard_lamp_post
	xpos 1100
	ypos 0
	zpos 770
	flags 13

mesh models\yard_sand.x
	pesel 2012 12 12
	name yard_sand
	xpos -1400
	ypos 0.5
	zpos -700
	flags 13

mesh models\yard_coal.x
	pesel 2013 13 13
	name yard_coal
	xpos -900
	ypos 0.5
	zpos -700
	flags 13

mesh models\yard_slope.x
	pesel 2014 14 14
	name yard_slope
	xpos -1450
	ypos 0
	zpos -150
	flags 13

mesh models\yard_table.x
	pesel 2015 15 15
	name yard_table
	xpos -1000
	ypos 0
	zpos -150
	flags 13

mesh models\yard_high_wall.x
	pesel 2016 16 16
	name yard_high_wall
	xpos -1200
	ypos 0
	zpos 600
	flags 13

mesh prefabs\special\rigidbody_box.x
	pesel 2017 17 17
	name yard_crate
	xpos -400
	ypos 12
	zpos -900
	scaling_axis 24 24 24
	flags 13
	rigid_body_physics_general 1 10 1

light
	pesel 2018 18 18
	name yard_haze
	xpos -500
	ypos 48
	zpos 100
	range 0
	flags 0
	set_fx yard_haze

light
	pesel 2019 19 19
	name yard_soot
	xpos -300
	ypos 96
	zpos 100
	range 0
	flags 0
	set_fx yard_soot

light
	pesel 2020 20 20
	name yard_smoke
	xpos -100
	ypos 96
	zpos 100
	range 0
	flags 0
	set_fx yard_smoke

light
	pesel 2021 21 21
	name yard_glow
	xpos 100
	ypos 96
	zpos 100
	range 0
	flags 0
	set_fx yard_glow

light
	pesel 2022 22 22
	name yard_fountain
	xpos 300
	ypos 16
	zpos 100
	range 0
	flags 0
	set_fx yard_fountain

light
	pesel 2023 23 23
	name yard_lamp
	xpos 1100
	ypos 200
	zpos 776
	range 0
	flags 0
	set_fx yard_lamp_glow

mesh models\yard_hut_floor.x
	pesel 2024 24 24
	name yard_hut_floor
	xpos 1100
	ypos 0
	zpos -1100
	flags 13

mesh models\yard_hut_upper.x
	pesel 2025 25 25
	name yard_hut_upper
	xpos 1100
	ypos 0
	zpos -1100
	flags 13

mesh models\yard_hut_walls.x
	pesel 2026 26 26
	name yard_hut_walls
	xpos 1100
	ypos 0
	zpos -1100
	flags 13

mesh models\yard_hut_upper_walls.x
	pesel 2027 27 27
	name yard_hut_upper_walls
	xpos 1100
	ypos 0
	zpos -1100
	flags 13

mesh models\yard_hut_stairs.x
	pesel 2028 28 28
	name yard_hut_stairs
	xpos 1100
	ypos 0
	zpos -1100
	flags 13

mesh models\yard_hut_crate.x
	pesel 2029 29 29
	name yard_hut_crate
	xpos 1250
	ypos 8
	zpos -1300
	flags 13

mesh models\yard_table.x
	pesel 2030 30 30
	name yard_roach_table
	xpos 650
	ypos 0
	zpos -1100
	flags 13

light
	pesel 2031 31 31
	name yard_roach_trigger
	xpos 650
	ypos 64
	zpos -1100
	range 96
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_add_cockroaches 1
	action_num_cockroaches 12

mesh models\yard_lawn.x
	pesel 2032 32 32
	name yard_lawn
	xpos 0
	ypos 0.5
	zpos 1456
	flags 13

mesh models\yard_bank.x
	pesel 2033 33 33
	name yard_bank
	xpos -768
	ypos 0
	zpos 1456
	flags 13

mesh models\yard_dirt.x
	pesel 2034 34 34
	name yard_dirt
	xpos 768
	ypos 1
	zpos 1456
	flags 13

mesh models\grass_box.x
	pesel 2035 35 35
	name grass
	xpos 0
	ypos 0
	zpos 2048
	scaling_axis 3072 512 3072
	flags 12
	flag2 65536

mesh models\yard_pane_frame.x
	pesel 2036 36 36
	name yard_pane_a_frame
	xpos 400
	ypos 0
	zpos -200
	flags 13

mesh models\yard_pane.x
	pesel 2037 37 37
	name yard_pane_a
	xpos 400
	ypos 0
	zpos -200
	flags 1
	sector_idx 41
	death_params_1 1 1 0 0 0 0 1 1 1 0 10
	death_params_pane_crash_on 1
	death_params_pane_crash_params 2 1 0 2 1 1.8 1 0.2
	death_params_ActivateObjectName yard_pane_a_gone

light
	pesel 2038 38 38
	name yard_pane_a_trigger
	xpos 400
	ypos 216
	zpos -200
	range 0
	flags 0
	action_general_opt 1 0
	action_kill_object yard_pane_a

light
	pesel 2039 39 39
	name yard_pane_a_gone
	xpos 400
	ypos 216
	zpos -200
	range 0
	flags 0
	action_general_opt 1 0
	action_render_params_delete_sector 41

mesh models\yard_pane_frame.x
	pesel 2040 40 40
	name yard_pane_b_frame
	xpos 600
	ypos 0
	zpos -200
	flags 13

mesh models\yard_pane.x
	pesel 2041 41 41
	name yard_pane_b
	xpos 600
	ypos 0
	zpos -200
	flags 1
	sector_idx 42
	death_params_1 1 1 0 0 0 0 1 1 1 0 10
	death_params_pane_crash_on 1
	death_params_pane_crash_params 2 1 1 2 1 1.8 1 0.2
	death_params_ActivateObjectName yard_pane_b_gone

light
	pesel 2042 42 42
	name yard_pane_b_trigger
	xpos 600
	ypos 216
	zpos -200
	range 0
	flags 0
	action_general_opt 1 0
	action_kill_object yard_pane_b

light
	pesel 2043 43 43
	name yard_pane_b_gone
	xpos 600
	ypos 216
	zpos -200
	range 0
	flags 0
	action_general_opt 1 0
	action_render_params_delete_sector 42

light
	pesel 2044 44 44
	name Rain
	xpos 0
	ypos 400
	zpos 0
	range 0
	flags 0

light
	pesel 2045 45 45
	name yard_rain_hut_view
	xpos 800
	ypos 86
	zpos -1200
	range 0
	flags 0
