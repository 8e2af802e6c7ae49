#!/bin/sh
# Generates the demo sounds of data/sounds and data/voices with sox: mono
# waves for sounds placed in the world, stereo ones for flat (2D) sounds.
# Output is repeatable (sox -R); the generated files are committed.
set -e
cd "$(dirname "$0")/.."
command -v sox >/dev/null || { echo "gen_sounds.sh: install the Debian package sox" >&2; exit 1; }
S=data/sounds
V=data/voices
mkdir -p "$S" "$S/weapons" "$S/hero" "$S/steps" "$V/Dialogues" "$V/Hero"

mono="-b 16 -c 1 -r 44100 -e signed-integer"
stereo="-b 16 -c 2 -r 44100 -e signed-integer"

# Flat sounds (stereo).
sox -R -n $stereo "$S/menu_click.wav" synth 0.06 sine 1800 sine 1200 fade 0 0.06 0.05 gain -6
sox -R -n $stereo "$S/ambient_wind.wav" synth 1.5 brownnoise brownnoise lowpass 600 fade 0.2 1.5 0.2 gain -10

# The hero's own flat sounds: the jump's push-off and the thud of a hard
# landing.
sox -R -n $stereo "$S/hero/skok.wav" synth 0.12 brownnoise sine 260 fade 0 0.12 0.1 gain -8
sox -R -n $stereo "$S/hero/spad.wav" synth 0.3 brownnoise sine 90 lowpass 500 fade 0 0.3 0.25 gain -4

# The hero's body (flat, short, 22050 Hz): the heartbeat loop (two beats a
# second, a whole number of cycles), the ladder's rungs for each hand and its
# slide loop.
short="-b 16 -c 1 -r 22050 -e signed-integer"
sox -R -n $short "$S/hero/serducho.wav" synth 0.12 sine 55 fade 0 0.12 0.1 pad 0 0.13 gain -3 repeat 1
for i in 1 2 3; do
    sox -R -n $short "$S/hero/drabinaL$i.wav" synth 0.1 pinknoise sine $((700 + 40 * i)) fade 0 0.1 0.09 gain -8
    sox -R -n $short "$S/hero/drabinaR$i.wav" synth 0.1 pinknoise sine $((800 + 40 * i)) fade 0 0.1 0.09 gain -8
done
sox -R -n $short "$S/hero/drabina_zjazd.wav" synth 0.5 pinknoise sine 1600 tremolo 12 60 gain -10
# Footsteps (placed, mono): each surface at a pitch of its own, so that a
# capture of the output tells the surfaces apart: concrete 250 Hz, metal
# 1400, wood 450, sand 160, glass 2600; five of each foot.
for surface in concrete:250 metal:1400 wood:450 sand:160 glass:2600; do
    name=${surface%%:*}
    pitch=${surface##*:}
    for i in 1 2 3 4 5; do
        for foot in L R; do
            sox -R -n $short "$S/steps/$name$foot$i.wav" synth 0.08 sine $pitch fade 0 0.08 0.06 gain -6
        done
    done
done
# A bullet in the body (placed).
for i in 1 2 3; do
    sox -R -n $short "$S/hero/wcialo$i.wav" synth 0.15 brownnoise sine $((120 + 30 * i)) fade 0 0.15 0.13 gain -4
done

# A body falling dead (placed): a low thud at 90 Hz, a pitch no other sound
# keeps to, so that a capture tells it.
mkdir -p "$S/bodies"
sox -R -n $mono "$S/bodies/body_fall.wav" synth 0.3 sine 90 fade 0 0.3 0.25 gain -3

# Placed sounds (mono).
sox -R -n $mono "$S/explosion.wav" synth 1.2 brownnoise fade 0 1.2 1.1 gain -3
sox -R -n $mono "$S/shell_casing.wav" synth 0.15 sine 3200 fade 0 0.15 0.14 gain -8
sox -R -n $mono "$S/ricochet.wav" synth 0.35 sine 2400-500 fade 0 0.35 0.3 gain -6
sox -R -n $mono "$S/impact_metal.wav" synth 0.12 pinknoise sine 900 fade 0 0.12 0.11 gain -6
# The normal explosion table of the effects: seven blasts of their own
# lengths and colours (short, at 22050 Hz, to keep the data small).
blast="-b 16 -c 1 -r 22050 -e signed-integer"
sox -R -n $blast "$S/weapons/barrelexplode_01.wav" synth 0.9 brownnoise fade 0 0.9 0.8 gain -3
sox -R -n $blast "$S/weapons/barrelexplode_02.wav" synth 1.0 brownnoise lowpass 500 fade 0 1.0 0.9 gain -2
sox -R -n $blast "$S/weapons/exp1.wav" synth 0.7 pinknoise lowpass 900 fade 0 0.7 0.6 gain -4
sox -R -n $blast "$S/weapons/exp2.wav" synth 0.8 brownnoise sine 60 fade 0 0.8 0.7 gain -4
sox -R -n $blast "$S/weapons/exp3.wav" synth 0.6 brownnoise lowpass 300 fade 0 0.6 0.5 gain -3
sox -R -n $blast "$S/weapons/exp4.wav" synth 0.9 pinknoise lowpass 400 fade 0 0.9 0.8 gain -5
sox -R -n $blast "$S/weapons/exp5.wav" synth 0.75 brownnoise sine 45 fade 0 0.75 0.7 gain -4
# The grenade tables of mortar explosions: sharp blasts near, dull rumbles
# far (the far table goes on with exp1..exp5 above).
sox -R -n $blast "$S/weapons/grenadeexplode_01.wav" synth 0.8 whitenoise lowpass 2500 fade 0 0.8 0.7 gain -4
sox -R -n $blast "$S/weapons/grenadeexplode_02.wav" synth 0.9 pinknoise lowpass 1800 fade 0 0.9 0.8 gain -3
sox -R -n $blast "$S/weapons/grenadeexplode_03.wav" synth 0.7 whitenoise lowpass 3000 fade 0 0.7 0.6 gain -5
sox -R -n $blast "$S/weapons/grenadeexplode_far_01.wav" synth 1.4 brownnoise lowpass 200 fade 0.05 1.4 1.2 gain -6
sox -R -n $blast "$S/weapons/grenadeexplode_far_02.wav" synth 1.6 brownnoise lowpass 150 fade 0.05 1.6 1.4 gain -6
# A cartridge case striking the ground.
sox -R -n $blast "$S/weapons/luska1.wav" synth 0.12 sine 4200 sine 6100 fade 0 0.12 0.11 gain -10
# A rigid body's sound when it wakes or knocks (the demo crate).
sox -R -n $mono "$S/crate_hit.wav" synth 0.18 brownnoise sine 180 fade 0 0.18 0.16 gain -6
# The demo world's sounds each keep to frequencies of their own, so that a
# capture of the game's output tells them apart from each other and from the
# dark loop's 74 Hz drone (tools/gen_music.sh):
# the machine's hum at 120 Hz and its overtones (8-bit, a whole number of
# cycles so that it loops without a click), the trigger zone's chime at 1000
# Hz, the radio's tune at 1500 Hz.
sox -R -n -b 8 -c 1 -r 22050 -e unsigned-integer "$S/machine_hum.wav" synth 1.0 sawtooth 120 lowpass 400 gain -6
sox -R -n $mono "$S/zone_chime.wav" synth 1.5 sine 1000 fade 0.01 1.5 0.3 gain -3
sox -R -n $mono "$S/radio_tune.wav" synth 2.0 sine 1500 tremolo 2 50 gain -6
# The arena civilian's hum (placed, looped): a steady 1750 Hz, a pitch no
# other sound keeps to, a whole number of cycles in its second.
sox -R -n $mono "$S/arena_hum.wav" synth 1.0 sine 1750 gain -6
# The lift's start: a low knock with a rattle.
sox -R -n $mono "$S/lift_start.wav" synth 0.4 brownnoise sine 300 fade 0 0.4 0.35 gain -6

# The hero's voices (flat, mono): jump, fall, the two breaths, ouch.
for i in 0 1 2; do
    sox -R -n $short "$V/Hero/hero0jump$i.wav" synth 0.2 sine $((300 + 20 * i))-250 fade 0 0.2 0.1 gain -8
done
for i in 0 1 2 3; do
    sox -R -n $short "$V/Hero/hero0fall$i.wav" synth 0.35 sine $((260 + 20 * i))-140 fade 0 0.35 0.2 gain -6
done
for i in 1 2; do
    sox -R -n $short "$V/Hero/hero0breath$i.wav" synth $((i)).2 pinknoise lowpass 900 tremolo 1.5 80 fade 0.1 $((i)).2 0.3 gain -12
done
for i in 0 1 2 3 4; do
    sox -R -n $short "$V/Hero/hero0ouch$i.wav" synth 0.25 sine $((420 + 25 * i))-200 fade 0 0.25 0.15 gain -6
done

# Voices (mono): a short two-tone "radio call" and a dialogue line stand-in.
sox -R -n $mono "$V/radio_call.wav" synth 0.25 sine 700 : synth 0.25 sine 950 gain -6
sox -R -n -b 16 -c 1 -r 22050 -e signed-integer "$V/Dialogues/L10T01.wav" \
    synth 0.9 sine 220 sine 440 tremolo 6 70 fade 0.05 0.9 0.1 gain -8
# level_01's radio in the guard hut (a band-limited crackle under two
# tones) and its guard's call (tools/gen_levels.py, gen_postacie.py).
sox -R -n -b 16 -c 1 -r 22050 -e signed-integer "$V/Dialogues/radio_01.wav" \
    synth 1.6 pinknoise sine 330 sine 495 tremolo 5 60 sinc 400-2600 fade 0.03 1.6 0.1 gain -10
sox -R -n -b 16 -c 1 -r 22050 -e signed-integer "$V/Dialogues/gate_guard_halt.wav" \
    synth 1.1 sine 180 sine 270 tremolo 4 80 fade 0.05 1.1 0.15 gain -6

# Weapons and pickups (mono, placed): each weapon's shot (tools/gen_weapons.py
# names them), the reload and draw clicks, and the flat pickup chime.
mkdir -p "$S/weapons/reload" "$S/pickup"
sox -R -n $mono "$S/weapons/glock_strzal.wav" synth 0.18 whitenoise sine 320 lowpass 3500 fade 0 0.18 0.16 gain -6
sox -R -n $mono "$S/weapons/mp_strzal.wav" synth 0.12 whitenoise sine 420 lowpass 4500 fade 0 0.12 0.1 gain -6
sox -R -n $mono "$S/weapons/shotgun_strzal.wav" synth 0.35 brownnoise sine 120 lowpass 2000 fade 0 0.35 0.3 gain -4
sox -R -n $mono "$S/weapons/rlauncher_strzal.wav" synth 0.6 brownnoise pinknoise lowpass 1200 fade 0.02 0.6 0.5 gain -5
sox -R -n $mono "$S/weapons/sniper_strzal.wav" synth 0.4 whitenoise sine 200 lowpass 2500 fade 0 0.4 0.35 gain -4
sox -R -n $mono "$S/weapons/reload/przeladowanie.wav" synth 0.05 square 900 : synth 0.3 pinknoise gain -40 : synth 0.05 square 1200 gain -10
sox -R -n $mono "$S/weapons/wyciagniecie.wav" synth 0.15 pinknoise highpass 2000 fade 0 0.15 0.12 gain -12
sox -R -n $stereo "$S/pickup/ammo.wav" synth 0.08 sine 1400 : synth 0.1 sine 2100 fade 0 0.1 0.08 gain -8
# Ricochets: a falling whine of its own pitch each, heard at the hit point.
for i in 0 1 2 3 4; do
    sox -R -n $mono "$S/weapons/ryko$i.wav" synth 0.3 sine $((3000 + 300 * i))-$((1200 + 150 * i)) \
        fade 0 0.3 0.25 gain -10
done

# engagement and voices: the characters' barks, pain shouts and death cries
# (placed, short, 11025 Hz, 8-bit). Each table keeps to a pitch of its own,
# so that a capture of the output tells which table spoke: unarmed first
# shouts 330 Hz, later shouts 390, the armed variant's 460, the armed 540,
# pain 620, armed pain 710, armed death cries 800, death cries 900, the
# precached ouches 1020 and rages 1150.
bark="-b 8 -c 1 -r 11025 -e unsigned-integer"
O="$V/other"
mkdir -p "$O" "$V/Deaths"
voice() { sox -R -n $bark "$1" synth 0.22 sine "$2" sine "$(($2 * 2))" fade 0.01 0.22 0.06 gain -6; }
for letter in a b c; do
    for n in 01 02 03 04 05 06 07 08 14 15; do voice "$O/En$n$letter.wav" 330; done
    for n in 18 19 20 25 26 29 30 31 32 34 37 44; do voice "$O/En$n$letter.wav" 390; done
    for n in 48 49 50 52 53 54 55; do voice "$O/En$n$letter.wav" 620; done
done
for n in 01 02 03 04 05 06 07 08 09 10; do voice "$O/MCA$n.wav" 460; done
for n in 01 02 03 04 05 06 07 08; do voice "$O/EG$n.wav" 540; done
for n in 09 10 11 12 13 14; do voice "$O/EG$n.wav" 710; done
for n in 15 16 17 18 19 20; do voice "$O/EG$n.wav" 800; done
for n in $(seq -w 1 37); do voice "$V/Deaths/0$n.wav" 900; done
for n in $(seq 1 20); do
    voice "$O/EnOuch$n.wav" 1020
    voice "$O/EnRage$n.wav" 1150
done
# The arena civilian's line and its two variants (one per slot), 1300, 1400
# and 1500 Hz.
voice "$V/Dialogues/cywil_pyta.wav" 1300
voice "$V/Dialogues/cywil_pytaa.wav" 1400
voice "$V/Dialogues/cywil_pytab.wav" 1500
# The grenade and the knife (flat, stereo), each at a pitch no other sound
# keeps to, so that a capture of the output tells them apart: the pin pulled
# out of a grenade (a bright 5300 Hz ping) and the knife's stab (a short
# swish over a 2200 Hz tone); the grenade launcher's shot (placed, mono) a
# hollow thump.
sox -R -n $stereo "$S/weapons/granat_wyjecie_zawleczki.wav" synth 0.3 sine 5300 fade 0 0.3 0.25 gain -6
sox -R -n $stereo "$S/weapons/knife_stab.wav" synth 0.35 sine 2200 pinknoise highpass 1500 fade 0.01 0.35 0.2 gain -6
sox -R -n $mono "$S/weapons/glauncher_strzal.wav" synth 0.4 brownnoise sine 90 lowpass 900 fade 0 0.4 0.35 gain -5
# The task panel's announcement (flat): a short chime at 7300 Hz, a pitch no
# other sound keeps to, so that a capture of the output finds it.
mkdir -p "$S/special"
sox -R -n $stereo "$S/special/new_task.wav" synth 0.25 sine 7300 fade 0.01 0.25 0.15 gain -8
# The HUD's ticks (flat): the countdown's clock click, a short 6100 Hz tick,
# and the typed caption's key click, a shorter 3700 Hz one; pitches no other
# sound keeps to, so that a capture of the output tells them apart. Each
# rises over 2 ms: a sine at these pitches starting at full swing is a step
# whose broadband crack lands on every other pitch of a capture.
sox -R -n $stereo "$S/special/clock_click.wav" synth 0.06 sine 6100 fade 0.002 0.06 0.04 gain -6
sox -R -n $stereo "$S/special/cykniecie_01.wav" synth 0.03 sine 3700 fade 0.002 0.03 0.02 gain -8
# The menu's hover tick (flat): a short 2600 Hz blip, rising over 2 ms.
sox -R -n $stereo "$S/special/menu.wav" synth 0.04 sine 2600 fade 0.002 0.04 0.03 gain -10
# The intro's vehicles (placed, mono): the rocket launcher raising itself, a
# hydraulic whine climbing over a motor's rumble, and the helicopter's rotor,
# a chop of 12 blades a second over turbine noise, looping (whole cycles).
mkdir -p "$S/pojazdy"
sox -R -n $mono "$S/pojazdy/wyrzutnia_rakiet_01.wav" synth 4 sine 300-700 brownnoise lowpass 1500 tremolo 25 30 fade 0.2 4 0.8 gain -8
sox -R -n $mono "$S/pojazdy/heli.wav" synth 2 pinknoise sine 70 gain -10 lowpass 2000 tremolo 12 90
# The harbour submarine's cannon (placed, mono): the looping roar its
# rockets carry in flight, over a 4700 Hz whine no other sound keeps to, so
# that a capture of the output finds the shots.
sox -R -n $mono "$S/weapons/dzialo_lodzi_podwodnej.wav" synth 1.0 sine 4700 brownnoise lowpass 6000 gain -6
