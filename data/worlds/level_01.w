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
	name level_01_ground
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\level_01_wall_ns.x
	pesel 2002 2 2
	name level_01_wall_north
	xpos 0
	ypos 0
	zpos 1024
	flags 13

mesh models\level_01_wall_ns.x
	pesel 2003 3 3
	name level_01_wall_south
	xpos 0
	ypos 0
	zpos -1024
	flags 13

mesh models\level_01_wall_ew.x
	pesel 2004 4 4
	name level_01_wall_east
	xpos 1024
	ypos 0
	zpos 0
	flags 13

mesh models\level_01_wall_ew.x
	pesel 2005 5 5
	name level_01_wall_west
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

mesh models\level_01_pier.x
	pesel 2007 7 7
	name level_01_pier
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\level_lamp_post.x
	pesel 2008 8 8
	name level_01_lamp_post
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
	action_console_print level_01 lamp lit
	action_give_action_to___mesh guard1
	action_give_action_to___delay 0
	action_start_hero_dialogue h_landing

mesh models\level_01_compound.x
	pesel 2013 13 13
	name level_01_compound
	xpos 0
	ypos 0
	zpos 0
	flags 13

mesh models\level_01_gate.x
	pesel 2014 14 14
	name gate
	xpos 500
	ypos 0
	zpos 616
	action_general_opt 1 0
	action_moving 1 0 0 100 200
	action_player_move_and_view_turn_on_panoramic_screen 1
	action_console_print level_01 gate opens
	flags 13

mesh models\level_01_gate_marker.x
	pesel 2015 15 15
	name gate_marker
	xpos 540
	ypos 170
	zpos 608
	flags 13

skinmesh models\manekin\manekin.x
	pesel 2016 16 16
	name guard_gate
	xpos 440
	ypos 0
	zpos 560
	flags 1

light
	pesel 2017 17 17
	name after_gate
	xpos 500
	ypos 250
	zpos 590
	range 0
	flags 0
	action_general_opt 1 0
	action_general_2 0 1
	action_player_move_and_view_turn_off_panoramic_screen 1
	action_default_set_fx yard_lamp_glow
	action_console_print level_01 after gate

mesh models\level_01_switch.x
	pesel 2018 18 18
	name gate_switch
	xpos 360
	ypos 82
	zpos 588
	flags 13

mesh models\level_trigger_ew.x
	pesel 2019 19 19
	name gate_alarm_zone
	xpos 500
	ypos 0
	zpos 400
	flags 128
	action_general_opt 1 1
	action_general_2 1 1
	action_default_set Gate_Alarm
	action_give_action_to___mesh gate_warning_lamp
	action_give_action_to___delay 0
	action_console_print level_01 gate alarm

mesh models\level_warning_post.x
	pesel 2020 20 20
	name gate_warning_post
	xpos 640
	ypos 0
	zpos 580
	flags 13

light
	pesel 2021 21 21
	name gate_warning_lamp
	xpos 640
	ypos 250
	zpos 572
	range 0
	flags 0
	action_general_opt 1 0
	action_general_2 0 1
	action_ifset gate_alarm
	action_default_set_fx yard_lamp_glow
	action_console_print level_01 warning lamp lit

light
	pesel 2022 22 22
	name gate_view
	xpos 500
	ypos 0
	zpos -100
	range 0
	flags 0

light
	pesel 2023 23 23
	name switch_view
	xpos 360
	ypos 0
	zpos 300
	range 0
	flags 0

mesh models\level_01_channel.x
	pesel 2024 24 24
	name water
	xpos 612
	ypos 2
	zpos 710
	flags 13

mesh models\level_01_bridge.x
	pesel 2025 25 25
	name bridge
	xpos 500
	ypos 0
	zpos 710
	flags 13

mesh prefabs\special\marker.x
	pesel 2026 26 26
	name exit_marker
	xpos 500
	ypos 8
	zpos 880
	flags 128

mesh models\level_01_hut.x
	pesel 2027 27 27
	name guard_hut
	xpos 820
	ypos 0
	zpos 900
	flags 13

mesh models\level_01_radio.x
	pesel 2028 28 28
	name radio
	xpos 860
	ypos 40
	zpos 950
	action_general_opt 1 0
	action_voice_other radio_01
	action_console_print level_01 radio
	flags 13

mesh models\level_trigger_ew.x
	pesel 2029 29 29
	name hut_zone
	xpos 820
	ypos 0
	zpos 810
	flags 128
	action_general_opt 1 1
	action_general_2 1 1
	action_give_action_to___mesh radio
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2030 30 30
	name guard1
	xpos -150
	ypos 0
	zpos 800
	flags 128
	rotation_angles 0 180 0
	action_general_opt 1 0
	action_respawn_character_name level_guard
	action_respawn_character_phase0 stoi
	action_respawn_character_phase1 stoi
	action_respawn_params 0 0
	action_give_action_to___mesh kontakt
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2031 31 31
	name kontakt
	xpos -330
	ypos 0
	zpos -60
	flags 128
	rotation_angles 0 90 0
	action_general_opt 1 0
	action_respawn_character_name level_contact
	action_respawn_character_phase0 czeka
	action_respawn_character_phase1 czeka
	action_respawn_params 0 0

light
	pesel 2032 32 32
	name guard_view
	xpos -150
	ypos 0
	zpos 350
	range 0
	flags 0

mesh prefabs\special\marker.x
	pesel 2033 33 33
	name guard_call
	xpos -150
	ypos 0
	zpos 800
	flags 128
	action_general_opt 1 0
	action_set_phase_for guard1
	action_phase_name wola

mesh prefabs\special\marker.x
	pesel 2034 34 34
	name talk_zone
	xpos -300
	ypos 0
	zpos -100
	flags 128
	action_general_opt 1 0
	action_set_phase_for kontakt
	action_phase_name mowi
	action_console_print level_01 contact speaks

mesh models\level_01_passage.x
	pesel 2035 35 35
	name crawl_passage
	xpos -800
	ypos 0
	zpos 0
	flags 13

mesh models\level_01_stripe.x
	pesel 2036 36 36
	name crawl_passage_stripe
	xpos -800
	ypos 0
	zpos 0
	flags 13

mesh models\level_trigger_ew.x
	pesel 2037 37 37
	name crouch_zone
	xpos -800
	ypos 0
	zpos -580
	flags 128
	action_general_opt 1 1
	action_general_2 1 1
	action_default_set Crouch
	action_console_print level_01 crouch

light
	pesel 2038 38 38
	name passage_view
	xpos -800
	ypos 0
	zpos -660
	range 0
	flags 0

mesh models\level_trigger_ns.x
	pesel 2039 39 39
	name lookout_on
	xpos 400
	ypos 0
	zpos -400
	flags 128
	action_general_opt 1 1
	action_general_2 1 1
	action_player_move_and_view_turn_on_panoramic_screen 1
	action_set_phase_for guard1
	action_phase_name wola
	action_console_print level_01 lookout on

mesh models\level_trigger_ns.x
	pesel 2040 40 40
	name lookout_off
	xpos 600
	ypos 0
	zpos -400
	flags 128
	action_general_opt 1 1
	action_general_2 1 1
	action_player_move_and_view_turn_off_panoramic_screen 1
	action_console_print level_01 lookout off

light
	pesel 2041 41 41
	name camera_spot
	xpos 300
	ypos 300
	zpos 200
	range 0
	flags 0

mesh models\level_trigger_ns.x
	pesel 2042 42 42
	name camera_cut
	xpos 800
	ypos 0
	zpos -700
	flags 128
	action_general_opt 1 1
	action_general_2 1 1
	action_move_camera_to_object_name camera_spot
	action_move_camera_to_object_time 2
	action_console_print level_01 camera cut

light
	pesel 2043 43 43
	name level_01_story_start
	xpos 0
	ypos 37
	zpos -400
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_add_new_objective L1O1
	action_add_new_hint IH15
	action_give_action_to___mesh level_01_story_hints
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2044 44 44
	name level_01_story_hints
	xpos 0
	ypos 8
	zpos -380
	flags 128
	action_general_opt 1 0
	action_add_new_hint IH17
	action_give_action_to___mesh level_01_guard_west
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2045 45 45
	name level_01_guard_west
	xpos 600
	ypos 0
	zpos -100
	flags 128
	rotation_angles 0 90 0
	action_general_opt 1 0
	action_respawn_character_name fire_guard
	action_respawn_character_phase0 stoi
	action_respawn_character_phase1 stoi
	action_respawn_params 0 0
	action_give_action_to___mesh level_01_guard_east
	action_give_action_to___delay 0

mesh prefabs\special\marker.x
	pesel 2046 46 46
	name level_01_guard_east
	xpos 900
	ypos 0
	zpos -100
	flags 128
	rotation_angles 0 270 0
	action_general_opt 1 0
	action_respawn_character_name fire_guard
	action_respawn_character_phase0 stoi
	action_respawn_character_phase1 stoi
	action_respawn_params 0 0

light
	pesel 2047 47 47
	name fire_view
	xpos 750
	ypos 0
	zpos -450
	range 0
	flags 0

mesh prefabs\special\marker.x
	pesel 2048 48 48
	name level_01_quiet
	xpos 750
	ypos 0
	zpos -450
	flags 128
	action_general_opt 1 0
	action_default_set zabron_muzyke

light
	pesel 2049 49 49
	name level_01_story_contact
	xpos -300
	ypos 0
	zpos -100
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_start_dialogue0 contact_talk
	action_start_dialogue_actor0 kontakt
	action_start_dialogue_actor1 fake_hero

light
	pesel 2050 50 50
	name level_01_story_gate
	xpos 500
	ypos 0
	zpos 616
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_add_new_objective L1O3

light
	pesel 2051 51 51
	name level_01_gate_checkpoint
	xpos 500
	ypos 32
	zpos 520
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_checkpoint_checkpoint 1
	action_console_print level_01_gate_checkpoint checkpoint

light
	pesel 2052 52 52
	name level_01_exit_checkpoint
	xpos 500
	ypos 32
	zpos 860
	range 64
	flags 0
	action_general_opt 1 1
	action_general_2 1 1
	action_checkpoint_checkpoint 1
	action_console_print level_01_exit_checkpoint checkpoint

mesh prefabs\special\marker.x
	pesel 2053 53 53
	name level_01_waypoint_gate
	xpos 500
	ypos 0
	zpos -100
	flags 128
	action_general_opt 1 0
	action_direction_pointer_to gate
	action_console_print level_01 waypoint on the gate

mesh prefabs\special\marker.x
	pesel 2054 54 54
	name level_01_countdown
	xpos 500
	ypos 0
	zpos -100
	flags 128
	action_general_opt 1 0
	action_countdown_turn_on 1
	action_countdown_time_in_seconds 15
	action_countdown_action_on_finish level_01_countdown_over
	action_console_print level_01 countdown started

mesh prefabs\special\marker.x
	pesel 2055 55 55
	name level_01_countdown_over
	xpos 500
	ypos 0
	zpos -100
	flags 128
	action_general_opt 1 0
	action_console_print level_01 countdown over

light
	pesel 2056 56 56
	name binocular_lookout
	xpos 992
	ypos 0
	zpos -992
	range 0
	flags 0

light
	pesel 2057 57 57
	name contact_view
	xpos -330
	ypos 0
	zpos -260
	range 0
	flags 0

mesh models\level_01_lookout_plate.x
	pesel 2058 58 58
	name lookout_plate
	xpos -997.798
	ypos 0
	zpos 997.798
	flags 13

mesh models\level_01_binocular_post.x
	pesel 2059 59 59
	name binocular_post
	xpos 1000
	ypos 0
	zpos -936
	flags 13

mesh models\level_01_binoculars.x
	pesel 2060 60 60
	name binoculars
	xpos 1000
	ypos 64
	zpos -936
	action_general_opt 1 0
	action_default_set lornetka
	action_console_print level_01 binoculars
	flags 13

mesh models\level_01_gate_wing_l.x
	pesel 2061 61 61
	name gate_wing_l
	xpos 400
	ypos 0
	zpos 632
	flags 13

mesh models\level_01_gate_wing_r.x
	pesel 2062 62 62
	name gate_wing_r
	xpos 600
	ypos 0
	zpos 632
	flags 13

mesh models\level_01_lantern.x
	pesel 2063 63 63
	name lantern
	xpos 470
	ypos 0
	zpos 540
	flags 13

mesh prefabs\special\marker.x
	pesel 2064 64 64
	name contact_done
	xpos -300
	ypos 0
	zpos -100
	flags 128
	action_general_opt 1 0
	action_add_new_objective L1O2
	action_console_print level_01 contact done
