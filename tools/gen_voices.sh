#!/bin/sh
# Speaks the demo's voice lines: the list of tools/gen_story.py (file, voice,
# pitch, speed, text) through espeak-ng, each wave trimmed of its silence,
# made 22050 Hz 16-bit mono and normalised with sox. The waves are
# committed; espeak-ng's speech may differ between its versions, so the
# generator-output check tests only that each listed wave exists in that
# format (gen_story.py --check-voices).
set -e
cd "$(dirname "$0")/.."
for tool in espeak-ng sox; do
    command -v $tool >/dev/null || { echo "gen_voices.sh: install the Debian package $tool" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tab=$(printf '\t')
python3 tools/gen_story.py --voices | while IFS="$tab" read -r file voice pitch speed text; do
    mkdir -p "data/$(dirname "$file")"
    espeak-ng -v "$voice" -p "$pitch" -s "$speed" -w "$tmp/raw.wav" "$text"
    sox "$tmp/raw.wav" -b 16 -c 1 -r 22050 -e signed-integer "data/$file" \
        silence 1 0.02 1% reverse silence 1 0.02 1% reverse norm -1
done
