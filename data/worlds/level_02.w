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
	zpos 1024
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

light
	pesel 2013 13 13
	name level_exit
	xpos 0
	ypos 37
	zpos -850
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_start_world worlds\level_10.w

mesh models\level_02_harbour.x
	pesel 2014 14 14
	name water
	xpos -500
	ypos 2
	zpos 500
	flags 13

mesh models\level_02_crate.x
	pesel 2015 15 15
	name dock_crate
	xpos -150
	ypos 0
	zpos -100
	flags 13

light
	pesel 2016 16 16
	name harbour_view
	xpos -500
	ypos 0
	zpos -100
	range 0
	flags 0

light
	pesel 2017 17 17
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
