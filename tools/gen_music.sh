#!/bin/sh
# Generates the demo music of data/music: short stereo loops and a gong
# rendered with sox and encoded to Ogg Vorbis with oggenc (vorbis-tools).
# These are the files the music director asks for in the demo world
# (worlds\test.w): its action loop (also the alarm loop), the dark loop and
# the gong; and the loading screen's loop. Output is repeatable (sox -R, fixed Ogg serial numbers); the
# generated files are committed.
set -e
cd "$(dirname "$0")/.."
for tool in sox oggenc; do
    command -v $tool >/dev/null || { echo "gen_music.sh: install the Debian packages sox and vorbis-tools" >&2; exit 1; }
done
M=data/music
mkdir -p "$M/loop"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

stereo="-b 16 -c 2 -r 44100 -e signed-integer"

# Action loop: 4 s at 120 beats a minute, a pulsing bass under a fifth, with
# whole cycles of every tone so that the end meets the beginning.
sox -R -n $stereo "$tmp/bass.wav" synth 4 square 55 gain -14 tremolo 2 90 lowpass 500
sox -R -n $stereo "$tmp/fifth.wav" synth 4 sine 220 sine 330 tremolo 8 60 gain -18
sox -R -m "$tmp/bass.wav" "$tmp/fifth.wav" "$tmp/action.wav"
oggenc -Q -q 3 -s 1003 -o "$M/loop/loopAction03.ogg" "$tmp/action.wav"

# Loading loop: 4 s under the loading and briefing screen, a slow pulse of
# a low triad, quiet enough to speak over.
sox -R -n $stereo "$tmp/loading.wav" synth 4 triangle 98 sine 147 sine 196 tremolo 1 50 lowpass 800 gain -16
oggenc -Q -q 3 -s 1004 -o "$M/action-Loop.ogg" "$tmp/loading.wav"

# Dark loop: 4 s of a low drone with slow beating between the channels.
sox -R -n $stereo "$tmp/dark.wav" synth 4 sine 73.5 sine 74 gain -12 tremolo 0.5 40 lowpass 400
oggenc -Q -q 3 -s 1001 -o "$M/dark1_loop.ogg" "$tmp/dark.wav"

# Gong: 2 s, struck once and dying away.
sox -R -n $stereo "$tmp/gong.wav" synth 2 sine 110 sine 277 fade q 0.005 2 1.9 gain -8
oggenc -Q -q 3 -s 1002 -o "$M/gong_02.ogg" "$tmp/gong.wav"

# The intro's music (music\intro01.ogg .. intro03.ogg and the_danger.ogg):
# scene 1's dawn, a slow swell of open fifths; scene 2's bay, a low pulse
# under a minor third; its danger from stage 7, a fast bass ostinato with a
# tritone above; scene 3's night shore, a dark drone with a soft bell.
# Whole cycles of every tone over 8 s, so that each loops without a click.
sox -R -n $stereo "$tmp/intro01.wav" synth 8 sine 110 sine 165 sine 220 tremolo 0.25 60 lowpass 900 gain -16
oggenc -Q -q 3 -s 1101 -o "$M/intro01.ogg" "$tmp/intro01.wav"
sox -R -n $stereo "$tmp/intro02a.wav" synth 8 triangle 65.5 tremolo 1.5 80 lowpass 400 gain -12
sox -R -n $stereo "$tmp/intro02b.wav" synth 8 sine 196 sine 233 tremolo 0.5 50 gain -20
sox -R -m "$tmp/intro02a.wav" "$tmp/intro02b.wav" "$tmp/intro02.wav"
oggenc -Q -q 3 -s 1102 -o "$M/intro02.ogg" "$tmp/intro02.wav"
sox -R -n $stereo "$tmp/danger_a.wav" synth 8 square 49 tremolo 4 90 lowpass 600 gain -14
sox -R -n $stereo "$tmp/danger_b.wav" synth 8 sine 277 sine 392 tremolo 8 60 gain -20
sox -R -m "$tmp/danger_a.wav" "$tmp/danger_b.wav" "$tmp/the_danger.wav"
oggenc -Q -q 3 -s 1103 -o "$M/the_danger.ogg" "$tmp/the_danger.wav"
sox -R -n $stereo "$tmp/intro03.wav" synth 8 sine 55 sine 55.5 sine 880 tremolo 0.125 70 lowpass 1200 gain -14
oggenc -Q -q 3 -s 1104 -o "$M/intro03.ogg" "$tmp/intro03.wav"
