#!/usr/bin/env bash
# Installs everything, builds the 64-bit Windows programs and the bundled
# demo game (games/demo: its pictures and sounds made by the project, packed
# with qvpack.exe, its scripts compiled with qvcc.exe, as a game maker
# would), and plays the demo through under wine64 on a virtual display:
# quvine.exe runs the scene, scripts/wine-play.py follows
# games/demo/playthrough.txt with real X input (keys, mouse moves, clicks on
# the game and on the window's menu bar), takes a screenshot of the window's
# client area at each named moment into build/demo/shots/NAME.png, and the
# engine must shut down cleanly after Quit (exit code 0). What the engine
# played is kept in build/demo/heard.wav.
#
# QV_DEMO_INTERACTIVE=1 builds the same and then starts the demo on your own
# display ($DISPLAY) for you to play, instead of the scripted playthrough.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"
interactive="${QV_DEMO_INTERACTIVE:-0}"
user_display="${DISPLAY:-}"

bash scripts/install-packages.sh
bash scripts/build-windows-deps.sh x86_64
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs" --target quvine qvcc qvpack qv_qvzlb qv_qvsnp qv_qvpng qv_qvwbp

bin="$root/build/win64/bin"
out="$root/build/demo"
game="$out/game"
mkdir -p "$out"

export QV_WINE_BUILD_DIR="$root/build/win64" QV_WINE_OWNER=demo
wine=scripts/wine-env.sh
"$wine" start
trap '"$wine" stop >/dev/null 2>&1 || true' EXIT

echo "demo: building the demo game with qvpack.exe and qvcc.exe into $game"
bash games/demo/build.sh "$game" "$wine run $bin/qvcc.exe" "$wine run $bin/qvpack.exe" >"$out/build.log" 2>&1 ||
  { cat "$out/build.log" >&2; echo "demo: building the game failed" >&2; exit 1; }

if [ "$interactive" = 1 ]; then
  if [ -z "$user_display" ]; then
    echo "demo: QV_DEMO_INTERACTIVE=1 needs a display (DISPLAY is not set)" >&2
    exit 1
  fi
  "$wine" stop >/dev/null 2>&1 || true
  trap - EXIT
  cp "$bin"/quvine.exe "$bin"/*.DLL "$game"/
  echo "demo: starting quvine.exe on $user_display; Quit in the menu bar ends it"
  status=0
  DISPLAY="$user_display" WINEPREFIX="$root/build/win64/wineprefix" WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 \
    /usr/lib/wine/wine64 "$game/quvine.exe" || status=$?
  echo "demo: quvine.exe ended with exit code $status"
  exit "$status"
fi

echo "demo: playing games/demo/playthrough.txt in quvine.exe with real X input"
status=0
bash scripts/demo-wine-run.sh "$game" "$bin" "$out" || status=$?
if [ "$status" != 0 ]; then
  echo "demo: the playthrough failed (see above and $out/engine.log)" >&2
  exit "$status"
fi
echo "demo: played through; quvine.exe shut down cleanly after Quit"
echo "demo: the screenshots are in $out/shots:"
for shot in "$out"/shots/*.png; do echo "  $shot"; done
echo "demo: what the engine played is $out/heard.wav"
