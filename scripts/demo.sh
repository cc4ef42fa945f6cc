#!/usr/bin/env bash
# Installs everything, builds the 64-bit Windows programs and runs the
# bundled demo: quvine.exe under wine64 on a virtual display runs its main
# loop for a few seconds, its window is closed, and the engine must shut down
# cleanly (exit code 0).
#
# QV_DEMO_SECONDS (default 5) sets how long the demo runs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${QV_DEMO_SECONDS:-5}"
jobs="$(nproc 2>/dev/null || echo 2)"

bash scripts/install-packages.sh
bash scripts/build-windows-deps.sh x86_64
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"

# The demo game folder: the engine, its DLLs and the demo's compiled scripts.
game="$root/build/win64/demo"
rm -rf "$game"
mkdir -p "$game"
cp build/win64/bin/quvine.exe build/win64/bin/*.DLL "$game"/

export QV_WINE_BUILD_DIR="$root/build/win64" QV_WINE_OWNER=demo
wine=scripts/wine-env.sh
helper=build/win64/bin/dialog_helper.exe
"$wine" start
trap '"$wine" stop >/dev/null 2>&1 || true' EXIT

echo "demo: compiling games/demo with qvcc.exe"
"$wine" run build/win64/bin/qvcc.exe build "$root/games/demo" -o "$game"

class="z:$(printf '%s' "$game/quvine.exe" | tr '/' '\\' | tr 'A-Z' 'a-z' | tr '\\' ':')"
echo "demo: starting quvine.exe in $game"
"$wine" run "$game/quvine.exe" &
engine=$!
if ! "$wine" run "$helper" --wait 30000 windows "$class" | tr -d '\r' | grep -q 'visible=1'; then
  echo "demo: the engine window did not appear" >&2
  exit 1
fi
echo "demo: window shown; running the main loop for ${seconds}s"
sleep "$seconds"
kill -0 "$engine" 2>/dev/null || { echo "demo: the engine ended early" >&2; exit 1; }
echo "demo: closing the window"
"$wine" run "$helper" close "$class" >/dev/null
for _ in $(seq 1 300); do
  kill -0 "$engine" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$engine" 2>/dev/null; then
  echo "demo: the engine did not end after its window closed" >&2
  kill "$engine"
  exit 1
fi
status=0
wait "$engine" || status=$?
echo "demo: quvine.exe ended with exit code $status"
exit "$status"
