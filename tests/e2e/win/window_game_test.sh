#!/usr/bin/env bash
# The window game under wine: the script opens window 1 with a title and a
# size (found by its class), puts a menu bar on window 0 (which keeps its
# client size under the bar) whose item, chosen by
# dialog_helper as a menu command, reaches the script; a MENUSET pop-up menu
# answered with the keyboard reaches it too. (The cursor a layer makes is
# checked inside one process by window_extras_check: wine does not give
# another process a window class's cursor.)
#   window_game_test.sh BIN_DIR DIALOG_HELPER_EXE WORK_DIR
set -uo pipefail
bin="$1"
helper_exe="$2"
work="$3"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
wine="$root/scripts/wine-env.sh"
passed=0
failed=0

expect() {  # expect NAME STATUS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1"; fi
}
helper() { "$wine" run "$helper_exe" "$@" 2>/dev/null | tr -d '\r'; }
# The engine's window class is its own path as wine reports it, lower-cased,
# with every "\" replaced by ":".
class_of() {
  local p
  p="z:$(printf '%s' "$1" | tr '/' '\\')"
  printf '%s' "$p" | tr 'A-Z' 'a-z' | tr '\\' ':'
}

rm -rf "$work"
mkdir -p "$work"
"$wine" run "$bin/qvcc.exe" build "$root/tests/e2e/win/window_game" -o "$work/compiled" >/dev/null 2>&1
[ -s "$work/compiled/qvbin/qvcfg.qbn" ]; expect "qvcc.exe compiled the window game" $?
game="$work/game"
mkdir -p "$game"
cp "$bin"/quvine.exe "$bin"/*.DLL "$game"/
cp -r "$work/compiled/qvbin" "$game"/
class="$(class_of "$game/quvine.exe")"

"$wine" run "$game/quvine.exe" >/dev/null 2>&1 &
engine=$!

# 1. Window 1: its class, title and client size.
out="$(helper --wait 30000 windows "${class}_sub_1")"
grep -qE '^window 0x[0-9a-f]+ visible=1 .*title=sub one$' <<<"$out"; expect "window 1 with its title: $out" $?
out="$(helper client "${class}_sub_1")"
grep -q '^client 320 200 ' <<<"$out"; expect "window 1 client 320 x 200: $out" $?

# 2. The menu bar on window 0, and a menu command reaching the script.
out="$(helper --wait 10000 menu "$class")"
grep -qx 'menu present=1' <<<"$out"; expect "menu bar on window 0: $out" $?
# The bar takes its height from the window, not from the game's client area.
out="$(helper client "$class")"
grep -q '^client 320 240 ' <<<"$out"; expect "window 0 keeps its 320 x 240 client under the bar: $out" $?
helper command "$class" 200 >/dev/null
out="$(helper --wait 20000 dialog)"
grep -qx 'title=menu' <<<"$out"; expect "the menu command's box: $out" $?
grep -qE 'class=Static .*text=200$' <<<"$out"; expect "menu command 200 reached the script" $?
helper answer 1 >/dev/null

# 3. The pop-up menu: the second item chosen with the keyboard.
out="$(helper --wait 20000 popupkeys 2)"
grep -qx 'keys 3' <<<"$out"; expect "pop-up menu shown: $out" $?
out="$(helper --wait 20000 dialog)"
while grep -qx 'title=menu' <<<"$out"; do sleep 0.2; out="$(helper --wait 20000 dialog)"; done
grep -qx 'title=popup' <<<"$out"; expect "the pop-up's box: $out" $?
grep -qE 'class=Static .*text=302$' <<<"$out"; expect "pop-up choice 302 reached the script" $?
helper answer 1 >/dev/null

for _ in $(seq 1 200); do kill -0 "$engine" 2>/dev/null || break; sleep 0.1; done
kill -0 "$engine" 2>/dev/null && { kill "$engine"; expect "game ended after its last box" 1; }
wait "$engine" 2>/dev/null

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
