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

mesh models\level_01_ground.x
	pesel 2001 1 1
	name intro_ground
	xpos 0
	ypos 0
	zpos 0
	flags 13

light
	pesel 2002 2 2
	name game_start_point
	xpos 0
	ypos 37
	zpos -400
	range 0
	flags 0
	rotation_angles 0 0 0

light
	pesel 2003 3 3
	name level_start
	xpos 0
	ypos 180
	zpos 290
	range 0
	flags 0
	action_general_opt 1 0
	action_general_2 0 1
	action_console_print intro placeholder
	action_start_world worlds\level_01.w
