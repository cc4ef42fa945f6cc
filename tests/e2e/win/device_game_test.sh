#!/usr/bin/env bash
# The graphics device in quvine.exe under wine: with the stand-in
# character-animation add-on beside the program the engine starts the
# Direct3D 9 device, the game's 16 x 16 sprite becomes a device sprite, and
# the device frame drawn at once reads it back into the capture layer: the
# game shows what the capture layer holds in three message boxes.
#   device_game_test.sh BIN_DIR DIALOG_HELPER_EXE ADDON_DLL WORK_DIR
set -uo pipefail
bin="$1"
helper_exe="$2"
addon="$3"
work="$4"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
wine="$root/scripts/wine-env.sh"
passed=0
failed=0

expect() {  # expect NAME STATUS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1"; fi
}
helper() { "$wine" run "$helper_exe" "$@" 2>/dev/null | tr -d '\r'; }

game="$work/game"
rm -rf "$work"
mkdir -p "$game"
"$wine" run "$bin/qvcc.exe" build "$root/tests/e2e/win/device_game" -o "$game" >/dev/null 2>&1
[ -s "$game/qvbin/qvcfg.qbn" ]; expect "qvcc.exe compiled the game" $?
cp "$bin"/quvine.exe "$bin"/*.DLL "$game"/
cp "$addon" "$game/QVEmote.dll"
# A file of this name in the game folder lets the engine load the add-on on
# any Windows version (its contents are never read).
: >"$game/d3dx9_43.dll"
# The pictures: a 320 x 240 capture layer of 0x102030 and a 16 x 16 sprite
# whose pixel (x, y) is red 8x, green 8y, blue 0x40 (24-bit BMP, bottom-up).
python3 - "$game" <<'PY'
import struct, sys
def bmp(path, w, h, f):
    stride = (w * 3 + 3) & ~3
    rows = b""
    for y in range(h - 1, -1, -1):
        row = b"".join(bytes((f(x, y)[2], f(x, y)[1], f(x, y)[0])) for x in range(w))
        rows += row + b"\0" * (stride - 3 * w)
    head = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0)
    open(path, "wb").write(head + info + rows)
bmp(sys.argv[1] + "/cap.bmp", 320, 240, lambda x, y: (0x10, 0x20, 0x30))
bmp(sys.argv[1] + "/spr.bmp", 16, 16, lambda x, y: (8 * x, 8 * y, 0x40))
PY

"$wine" run "$game/quvine.exe" >/dev/null 2>&1 &
pid=$!

box() {  # box TITLE: waits for the box, prints its text, answers OK
  local out
  out="$(helper --wait 30000 dialog)"
  for _ in $(seq 1 20); do grep -qx "title=$1" <<<"$out" && break; sleep 0.2; out="$(helper --wait 20000 dialog)"; done
  sed -n 's/^child id=[0-9-]* class=Static .*text=\(.*\)$/\1/p' <<<"$out" | tail -1
  helper answer 1 >/dev/null
}
text="$(box device)"
[ "$text" = "1" ]; expect "the sprite is a device sprite (device in use): '$text'" $?
text="$(box inside)"
[ "$text" = "$((0x182840))" ]; expect "the sprite's pixel read back exactly: '$text'" $?
text="$(box outside)"
[ "$text" = "0" ]; expect "beside the sprite the device's clear colour: '$text'" $?

for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill "$pid"; expect "game ended after its last box" 1; }
wait "$pid" 2>/dev/null

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
