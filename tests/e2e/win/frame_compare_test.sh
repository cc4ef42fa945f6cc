#!/usr/bin/env bash
# What quvine.exe shows under wine against what the portable compositor
# composed: the compose game (games/compose) is compiled once with the host
# qvcc, run by the host quvine-headless to dump window 0's picture of frame
# 20, and shown by quvine.exe on the virtual display. The picture holds still
# from frame 11 until the game ends by itself (frame 911), so a screenshot of
# the display (xwd, converted with xwdtopnm) taken a few seconds after the
# window appears shows that frame; its client area must equal the dump's
# colours pixel for pixel (the screen has no alpha: the layer set's
# transparent black is black there).
#   frame_compare_test.sh BIN_DIR DIALOG_HELPER_EXE HOST_QVCC HOST_HEADLESS WORK_DIR
# Exits 77 (skipped) when the host programs have not been built.
set -uo pipefail
bin="$1"
helper_exe="$2"
host_qvcc="$3"
host_headless="$4"
work="$5"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
wine="$root/scripts/wine-env.sh"

if [ ! -x "$host_qvcc" ] || [ ! -x "$host_headless" ]; then
  echo "host qvcc or quvine-headless missing ($host_qvcc, $host_headless): build the host preset first"
  exit 77
fi
for tool in xwd xwdtopnm; do
  command -v "$tool" >/dev/null || { echo "$tool missing (scripts/install-packages.sh installs it)"; exit 1; }
done

# Debian's own python3 carries Pillow (python3-pil).
py=/usr/bin/python3
[ -x "$py" ] || py=python3
helper() { "$wine" run "$helper_exe" "$@" 2>/dev/null | tr -d '\r'; }
class_of() {
  local p
  p="z:$(printf '%s' "$1" | tr '/' '\\')"
  printf '%s' "$p" | tr 'A-Z' 'a-z' | tr '\\' ':'
}

case "$work" in /*) ;; *) work="$PWD/$work" ;; esac
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
rm -rf "$work"
mkdir -p "$work/frames"
"$host_qvcc" build "$root/games/compose" -o "$work/built" >/dev/null || { echo "FAIL qvcc build"; exit 1; }
"$py" "$root/games/compose/make_images.py" "$work/built" || exit 1
"$host_headless" --game "$work/built" --frames 25 --virtual-clock --dump-frames 20 --dump-dir "$work/frames" ||
  { echo "FAIL headless run"; exit 1; }

game="$work/game"
mkdir -p "$game"
cp "$bin"/quvine.exe "$bin"/*.DLL "$game"/
cp -r "$work/built/qvbin" "$work/built"/*.bmp "$game"/
class="$(class_of "$game/quvine.exe")"

"$wine" run "$game/quvine.exe" >/dev/null 2>&1 &
engine=$!
out="$(helper --wait 30000 windows "$class")"
if ! grep -qE '^window 0x[0-9a-f]+ visible=1 ' <<<"$out"; then
  echo "FAIL window not shown: $out"
  kill "$engine" 2>/dev/null
  exit 1
fi
helper activate "$class" >/dev/null
sleep 2
out="$(helper client "$class")"
read -r _ cw ch _ ox oy <<<"$out"
(eval "$("$wine" env 2>/dev/null)" && xwd -root -silent -display "$DISPLAY" >"$work/screen.xwd")
xwdtopnm "$work/screen.xwd" >"$work/screen.ppm" 2>/dev/null
status=0
"$py" "$root/tests/e2e/win/frame_compare.py" "$work/screen.ppm" "${ox:-0}" "${oy:-0}" "${cw:-0}" "${ch:-0}" \
  "$work/frames/frame_20.png" || status=1

# The close box asks before the game ends: Yes.
helper close "$class" >/dev/null
helper --wait 10000 dialog >/dev/null
helper answer 6 >/dev/null
for _ in $(seq 1 100); do
  kill -0 "$engine" 2>/dev/null || break
  sleep 0.1
done
kill "$engine" 2>/dev/null
exit "$status"
