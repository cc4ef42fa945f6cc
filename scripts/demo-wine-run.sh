#!/usr/bin/env bash
# Plays a built demo game under wine64 on the virtual display that
# scripts/wine-env.sh started: quvine.exe and its DLLs are copied into the
# game folder, the engine starts with ALSA's default device writing what it
# plays into OUT/heard.wav, scripts/wine-play.py plays games/demo/playthrough.txt
# with real X input and keeps the named moments as OUT/shots/NAME.png, and
# the engine must end by itself after the last step (the playthrough ends
# with Quit) with exit code 0.
#
#   scripts/demo-wine-run.sh GAME_DIR BIN_DIR OUT_DIR
#
# BIN_DIR holds the win64 build's quvine.exe and DLLs. QV_WINE_BUILD_DIR
# names the wine environment as for wine-env.sh. Exit status: 0 played
# through and ended cleanly, 1 otherwise (the engine is ended if it is
# still running).
set -uo pipefail
game="$1"
bin="$2"
out="$3"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
wine="$root/scripts/wine-env.sh"
demo="$root/games/demo"

log() { echo "demo: $*"; }

case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
rm -rf "${out:?}/shots" "${out:?}/home" "${out:?}/heard.wav" "${out:?}/engine.log"
mkdir -p "$out/shots" "$out/home"
cp "$bin"/quvine.exe "$bin"/*.DLL "$game"/ || exit 1
rm -rf "$game/save"

# The game's title and client size from its project file.
title="$(sed -n 's/^title *= *//p' "$demo/project.qvproj" | head -n 1)"
width="$(sed -n 's/^width *= *//p' "$demo/project.qvproj" | head -n 1)"
height="$(sed -n 's/^height *= *//p' "$demo/project.qvproj" | head -n 1)"

# What the engine plays goes through DirectSound into ALSA's default
# device; the file plugin keeps it (the sample format is the one wine's
# mixer chose, in the WAV header). Only this run sees this HOME.
printf 'pcm.!default { type file slave.pcm "null" file "%s" format "wav" }\n' "$out/heard.wav" >"$out/home/.asoundrc"

eval "$("$wine" env)" || exit 1
HOME="$out/home" LC_ALL="$QV_WINE_LC_ALL" timeout 600 /usr/lib/wine/wine64 "$game/quvine.exe" \
  >"$out/engine.log" 2>&1 </dev/null &
engine=$!

# The menu bar's items from left to right: Start (1), Load (2), Quit (3).
status=0
python3 "$root/scripts/wine-play.py" --title "$title" --client "$width" "$height" --bar 1,2,3 \
  --shots "$out/shots" "$demo/playthrough.txt" || status=1

ended=0
for _ in $(seq 1 300); do
  kill -0 "$engine" 2>/dev/null || { ended=1; break; }
  sleep 0.1
done
if [ "$ended" = 0 ]; then
  log "quvine.exe still runs after the playthrough: ended"
  kill "$engine" 2>/dev/null
  wait "$engine" 2>/dev/null
  exit 1
fi
code=0
wait "$engine" || code=$?
log "quvine.exe ended with exit code $code"
[ "$code" = 0 ] && [ "$status" = 0 ]
