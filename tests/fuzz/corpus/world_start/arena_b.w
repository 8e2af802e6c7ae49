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
	name arena_b_floor
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\arena_wall_ns.x
	pesel 2002 2 2
	name arena_b_wall_north
	xpos 0
	ypos 0
	zpos 1536
	flags 13

mesh models\arena_wall_ns.x
	pesel 2003 3 3
	name arena_b_wall_south
	xpos 0
	ypos 0
	zpos -1536
	flags 13

mesh models\arena_wall_ew.x
	pesel 2004 4 4
	name arena_b_wall_east
	xpos 1536
	ypos 0
	zpos 0
	flags 13

mesh models\arena_wall_ew.x
	pesel 2005 5 5
	name arena_b_wall_west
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

mesh models\arena_pillar_b.x
	pesel 2007 7 7
	name arena_b_pillar
	xpos 0
	ypos 0
	zpos 0
	flags 13
