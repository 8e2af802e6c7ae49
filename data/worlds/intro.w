editor_undo_pesel 0 0 40
world_general_properties
	fog 11047048 9000 2500 1
	fog_in_game 1
	global_ambient_light 3160144
	background_color 11047048
	farz 12000
	sky_light_use 1
	sky_light_direction 12 20
	sky_light_color 16758640
	sky_light_power 1.3
	sky_mesh models\sky.x
	vertex_ambient_brightness 1.0
	vertex_ambient_contrast 0.9
	vertex_ambient_color 0.85 0.85 1
	sounds_world_bank none

mesh models\intro_sand.x
	pesel 2001 1 1
	name intro_sand
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\intro_grass.x
	pesel 2002 2 2
	name intro_grass
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\intro_water.x
	pesel 2003 3 3
	name water
	xpos 0
	ypos 3
	zpos 0
	flags 13

light
	pesel 2004 4 4
	name game_start_point
	xpos 0
	ypos 37
	zpos -900
	range 0
	flags 0
	rotation_angles 0 0 0

mesh models\intro_rock_0.x
	pesel 2005 5 5
	name intro_rock_0
	xpos -600
	ypos 0
	zpos 180
	rotation_angles 0 20 0
	flags 13

mesh models\intro_rock_1.x
	pesel 2006 6 6
	name intro_rock_1
	xpos -820
	ypos 0
	zpos 260
	rotation_angles 0 55 0
	flags 13

mesh models\intro_rock_2.x
	pesel 2007 7 7
	name intro_rock_2
	xpos -420
	ypos 0
	zpos 320
	rotation_angles 0 10 0
	flags 13

mesh models\intro_rock_3.x
	pesel 2008 8 8
	name intro_rock_3
	xpos 420
	ypos 0
	zpos 240
	rotation_angles 0 35 0
	flags 13

mesh models\intro_rock_4.x
	pesel 2009 9 9
	name intro_rock_4
	xpos 700
	ypos 0
	zpos 160
	rotation_angles 0 70 0
	flags 13

mesh models\intro_rock_5.x
	pesel 2010 10 10
	name intro_rock_5
	xpos 950
	ypos 0
	zpos 300
	rotation_angles 0 15 0
	flags 13

mesh models\intro_rock_6.x
	pesel 2011 11 11
	name intro_rock_6
	xpos -1500
	ypos 0
	zpos 200
	rotation_angles 0 40 0
	flags 13

mesh models\intro_rock_7.x
	pesel 2012 12 12
	name intro_rock_7
	xpos 2000
	ypos 0
	zpos 250
	rotation_angles 0 60 0
	flags 13

mesh models\intro_rock_8.x
	pesel 2013 13 13
	name intro_rock_8
	xpos 300
	ypos 0
	zpos -900
	rotation_angles 0 5 0
	flags 13

mesh models\intro_jetty.x
	pesel 2014 14 14
	name intro_jetty
	xpos 0
	ypos 0
	zpos 0
	flags 13

skinmesh models\manekin\manekin.x
	pesel 2015 15 15
	name hero_scene_1
	xpos 0
	ypos 0
	zpos -300
	flags 1
	rotation_angles 0 0 0

skinmesh models\intro\cam_guide\cam_guide.x
	pesel 2016 16 16
	name cam_scene_1
	xpos 0
	ypos 0
	zpos 0
	flags 1

skinmesh models\intro\ponton\ponton.x
	pesel 2017 17 17
	name ponton_scene_3
	xpos 0
	ypos 0
	zpos 750
	flags 1

skinmesh models\manekin\manekin.x
	pesel 2018 18 18
	name hero_scene_3
	xpos 0
	ypos 18
	zpos 750
	flags 1
	rotation_angles 0 180 0

mesh models\intro_tent.x
	pesel 2019 19 19
	name intro_tent
	xpos 1600
	ypos 0
	zpos -1800
	rotation_angles 0 15 0
	flags 13

mesh models\intro_crate.x
	pesel 2020 20 20
	name intro_crate_0
	xpos 1350
	ypos 0
	zpos -1700
	rotation_angles 0 0 0
	flags 13

mesh models\intro_crate.x
	pesel 2021 21 21
	name intro_crate_1
	xpos 1380
	ypos 48
	zpos -1700
	rotation_angles 0 25 0
	flags 13

mesh models\intro_crate.x
	pesel 2022 22 22
	name intro_crate_2
	xpos 1600
	ypos 0
	zpos -1800
	rotation_angles 0 50 0
	flags 13

mesh models\intro_crate.x
	pesel 2023 23 23
	name intro_crate_3
	xpos 1150
	ypos 0
	zpos -1800
	rotation_angles 0 75 0
	flags 13

skinmesh models\intro\wyrzutnia\wyrzutnia.x
	pesel 2024 24 24
	name wyrzutnia
	xpos 1850
	ypos 0
	zpos -1750
	flags 1
	rotation_angles 0 -30 0

mesh models\intro_heli.x
	pesel 2025 25 25
	name intro_heli_parked_1
	xpos 2500
	ypos 0
	zpos -1150
	rotation_angles 0 200 0
	flags 13

skinmesh models\intro\wirnik\wirnik.x
	pesel 2026 26 26
	name rotory1
	xpos 2500
	ypos 128
	zpos -1150
	flags 1

mesh models\intro_heli.x
	pesel 2027 27 27
	name intro_heli_parked_2
	xpos 2600
	ypos 0
	zpos -1900
	rotation_angles 0 240 0
	flags 13

skinmesh models\intro\wirnik\wirnik.x
	pesel 2028 28 28
	name rotory2
	xpos 2600
	ypos 128
	zpos -1900
	flags 1

skinmesh models\manekin\manekin.x
	pesel 2029 29 29
	name t01
	xpos 1420
	ypos 0
	zpos -1420
	flags 1
	rotation_angles 0 200 0

skinmesh models\manekin\manekin.x
	pesel 2030 30 30
	name t02
	xpos 1560
	ypos 0
	zpos -1380
	flags 1
	rotation_angles 0 160 0

skinmesh models\manekin\manekin.x
	pesel 2031 31 31
	name t05
	xpos 1760
	ypos 0
	zpos -1640
	flags 1
	rotation_angles 0 220 0

skinmesh models\manekin\manekin.x
	pesel 2032 32 32
	name t06
	xpos 1300
	ypos 0
	zpos -1600
	flags 1
	rotation_angles 0 90 0

skinmesh models\manekin\manekin.x
	pesel 2033 33 33
	name t07
	xpos 1400
	ypos 0
	zpos -1900
	flags 1
	rotation_angles 0 0 0

skinmesh models\manekin\manekin.x
	pesel 2034 34 34
	name p101
	xpos 1940
	ypos 0
	zpos -1640
	flags 1
	rotation_angles 0 200 0

skinmesh models\manekin\manekin.x
	pesel 2035 35 35
	name p102
	xpos 1650
	ypos 0
	zpos -1650
	flags 1
	rotation_angles 0 300 0

skinmesh models\manekin\manekin.x
	pesel 2036 36 36
	name p103
	xpos 1720
	ypos 0
	zpos -1560
	flags 1
	rotation_angles 0 250 0

skinmesh models\manekin\manekin.x
	pesel 2037 37 37
	name p104
	xpos 1200
	ypos 0
	zpos -1450
	flags 1
	rotation_angles 0 45 0

skinmesh models\manekin\manekin.x
	pesel 2038 38 38
	name t03
	xpos 1250
	ypos 0
	zpos -1300
	flags 1
	rotation_angles 0 90 0
	bezier_moving_____start_node_name intro_t03_0
	bezier_moving_____params0 0 1 0 0 0 0 0

skinmesh models\manekin\manekin.x
	pesel 2039 39 39
	name t04
	xpos 1300
	ypos 0
	zpos -1380
	flags 1
	rotation_angles 0 90 0
	bezier_moving_____start_node_name intro_t04_0
	bezier_moving_____params0 0 1 0 0 0 0 0

skinmesh models\manekin\manekin.x
	pesel 2040 40 40
	name t08
	xpos 1250
	ypos 0
	zpos -2000
	flags 1
	rotation_angles 0 90 0
	bezier_moving_____start_node_name intro_t08_0
	bezier_moving_____params0 0 1 0 0 0 0 0

mesh models\intro_heli_flying.x
	pesel 2041 41 41
	name heli1
	xpos -3800
	ypos 700
	zpos -300
	bezier_moving_____start_node_name intro_heli1_0
	bezier_moving_____params0 0 1 0 0 0 0 0
	flags 13

mesh models\intro_heli_flying.x
	pesel 2042 42 42
	name heli2
	xpos -4000
	ypos 620
	zpos -700
	bezier_moving_____start_node_name intro_heli2_0
	bezier_moving_____params0 0 1 0 0 0 0 0
	flags 13

mesh models\intro_target.x
	pesel 2043 43 43
	name target0
	xpos 1500
	ypos 150
	zpos 2000
	bezier_moving_____start_node_name intro_target0_0
	bezier_moving_____params0 0 1 0 0 0 0 0
	flags 13

mesh prefabs\special\marker.x
	pesel 2044 44 44
	name Cam0_0
	xpos 1400
	ypos 380
	zpos 3200
	flags 128

mesh prefabs\special\marker.x
	pesel 2045 45 45
	name Cam0_1
	xpos 1400
	ypos 280
	zpos 0
	flags 128

mesh prefabs\special\marker.x
	pesel 2046 46 46
	name cam1_0
	xpos 1150
	ypos 140
	zpos -1050
	flags 128

mesh prefabs\special\marker.x
	pesel 2047 47 47
	name cam1_1
	xpos 1050
	ypos 140
	zpos -1050
	flags 128

mesh models\intro_target.x
	pesel 2048 48 48
	name target1
	xpos 1150
	ypos 10
	zpos -1340
	flags 13

mesh prefabs\special\marker.x
	pesel 2049 49 49
	name cam2_0
	xpos 1000
	ypos 260
	zpos -1350
	flags 128

mesh prefabs\special\marker.x
	pesel 2050 50 50
	name cam2_1
	xpos 1000
	ypos 260
	zpos -1450
	flags 128

mesh prefabs\special\marker.x
	pesel 2051 51 51
	name cam3_0
	xpos -4950
	ypos 850
	zpos -150
	flags 128

mesh prefabs\special\marker.x
	pesel 2052 52 52
	name cam3_1
	xpos -4550
	ypos 830
	zpos -210
	flags 128

mesh models\intro_target.x
	pesel 2053 53 53
	name target3
	xpos 1500
	ypos 300
	zpos -1500
	flags 13

mesh prefabs\special\marker.x
	pesel 2054 54 54
	name cam4_0
	xpos 1500
	ypos 220
	zpos -1450
	flags 128

mesh prefabs\special\marker.x
	pesel 2055 55 55
	name cam4_1
	xpos 1500
	ypos 220
	zpos -1460
	flags 128

mesh models\intro_target.x
	pesel 2056 56 56
	name target4
	xpos 1850
	ypos 200
	zpos -1750
	flags 13

mesh prefabs\special\marker.x
	pesel 2057 57 57
	name cam5_0
	xpos 1250
	ypos 130
	zpos -2350
	flags 128

mesh prefabs\special\marker.x
	pesel 2058 58 58
	name cam5_1
	xpos 1350
	ypos 130
	zpos -2350
	flags 128

mesh models\intro_target.x
	pesel 2059 59 59
	name target5
	xpos 1500
	ypos 10
	zpos -1950
	flags 13

mesh prefabs\special\marker.x
	pesel 2060 60 60
	name cam51_0
	xpos 1400
	ypos 175
	zpos -2250
	flags 128

mesh prefabs\special\marker.x
	pesel 2061 61 61
	name cam51_1
	xpos 1400
	ypos 175
	zpos -2200
	flags 128

mesh models\intro_target.x
	pesel 2062 62 62
	name target51
	xpos 1400
	ypos 165
	zpos -1860
	flags 13

mesh prefabs\special\marker.x
	pesel 2063 63 63
	name cam52_0
	xpos 1450
	ypos 210
	zpos -2200
	flags 128

mesh prefabs\special\marker.x
	pesel 2064 64 64
	name cam52_1
	xpos 1450
	ypos 240
	zpos -2150
	flags 128

mesh models\intro_target.x
	pesel 2065 65 65
	name target52
	xpos 1200
	ypos 150
	zpos 600
	flags 13

mesh prefabs\special\marker.x
	pesel 2066 66 66
	name Cam6_0
	xpos 260
	ypos 130
	zpos 420
	flags 128

mesh prefabs\special\marker.x
	pesel 2067 67 67
	name Cam6_1
	xpos 160
	ypos 130
	zpos 420
	flags 128

mesh models\intro_target.x
	pesel 2068 68 68
	name target6
	xpos -20
	ypos 120
	zpos 1150
	flags 13

mesh prefabs\special\marker.x
	pesel 2069 69 69
	name Cam7_0
	xpos -320
	ypos 220
	zpos 330
	flags 128

mesh prefabs\special\marker.x
	pesel 2070 70 70
	name Cam7_1
	xpos -320
	ypos 220
	zpos 430
	flags 128

mesh models\intro_target.x
	pesel 2071 71 71
	name target7
	xpos 0
	ypos 110
	zpos 750
	flags 13
