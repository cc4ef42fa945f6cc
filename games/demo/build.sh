#!/usr/bin/env bash
# Builds the demo game as a game maker would: draws its pictures, makes its
# music and sound effect, packs them into demo.qpf with qvpack and compiles
# the scripts with qvcc. The result is a game folder quvine runs.
#
#   games/demo/build.sh GAME_OUT QVCC QVPACK [PYTHON]
#
# QVCC and QVPACK may be commands of several words (e.g. "wine64 qvcc.exe").
# Needs python3, sox and oggenc (scripts/install-packages.sh).
set -euo pipefail
out="$1"
qvcc="$2"
qvpack="$3"
python="${4:-python3}"
here="$(cd "$(dirname "$0")" && pwd)"

data="$out.data"          # the files that go into the pack, beside the game folder
rm -rf "$data" "$out"
mkdir -p "$data" "$out"

"$python" "$here/make_images.py" "$data"

# The music: a plucked arpeggio over soft sine chords, 8 seconds, looped by
# the engine. C - Am - F - G twice, the second time an octave higher on top.
sounds="$data.sounds"
rm -rf "$sounds"
mkdir -p "$sounds"
i=0
for note in C4 E4 G4 E4 A3 C4 E4 C4 F3 A3 C4 A3 G3 B3 D4 B3 \
            C4 G4 E5 G4 A3 E4 C5 E4 F3 C4 A4 C4 G3 D4 B4 D4; do
  sox -n -r 44100 -c 1 -b 16 "$sounds/n$(printf %02d $i).wav" synth 0.25 pluck "$note" vol 0.5 fade 0 0.25 0.05
  i=$((i + 1))
done
sox "$sounds"/n*.wav "$sounds/melody.wav"
for chord in "C3 E3" "A2 E3" "F2 C3" "G2 D3"; do
  set -- $chord
  sox -n -r 44100 -c 1 -b 16 "$sounds/pad_$1.wav" synth 1 sine "$1" sine "$2" remix - vol 0.18 fade 0.05 1 0.05
done
pads=("$sounds"/pad_C3.wav "$sounds"/pad_A2.wav "$sounds"/pad_F2.wav "$sounds"/pad_G2.wav)
sox "${pads[@]}" "${pads[@]}" "$sounds/pads.wav"
sox -m "$sounds/melody.wav" "$sounds/pads.wav" -c 2 "$sounds/bgm.wav"
# The effect: a bright two-tone chime, 0.6 seconds, far above the music's notes.
sox -n -r 44100 -c 2 -b 16 "$sounds/chime.wav" synth 0.6 sine 2637 sine 3520 remix - vol 0.4 fade 0 0.6 0.55
oggenc -Q -q 4 -o "$data/bgm.ogg" "$sounds/bgm.wav"
oggenc -Q -q 4 -o "$data/chime.ogg" "$sounds/chime.wav"
rm -rf "$sounds"

$qvpack create "$data" "$out/demo.qpf"
$qvcc build "$here" -o "$out"
rm -rf "$data"
