#!/usr/bin/env bash
# quvine.exe under wine with real X input: the window opens at the game's
# client size, keeps the game's aspect when the system sizes it, asks before
# closing (No keeps the game running, Yes ends it), and a key pressed and a
# mouse click made with xdotool on the virtual display reach the script's
# counters: the game shows a box once it has seen both.
#   input_test.sh BIN_DIR DIALOG_HELPER_EXE WORK_DIR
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
# xdotool on the display wine-env.sh started for this build folder.
xdo() { (eval "$("$wine" env 2>/dev/null)" && xdotool "$@"); }

if ! command -v xdotool >/dev/null; then
  echo "xdotool missing (scripts/install-packages.sh installs it)"
  exit 1
fi

# The engine's window class is its own path as wine reports it, lower-cased,
# with every "\" replaced by ":".
class_of() {
  local p
  p="z:$(printf '%s' "$1" | tr '/' '\\')"
  printf '%s' "$p" | tr 'A-Z' 'a-z' | tr '\\' ':'
}

# A 640 x 480 game that shows a box once it has seen a key press of "a" and a
# left click, and then runs on until the player quits.
rm -rf "$work"
mkdir -p "$work/project/scripts"
printf 'title = input\nwidth = 640\nheight = 480\nvisible = 1\nresizable = 1\n' >"$work/project/project.qvproj"
cat >"$work/project/scripts/main.orv" <<'ORV'
@SYSTEM_START
@poll
    IF $press.a >= 1 && $press.mouse_left >= 1
        MESSAGE_BOX caption="input" text="seen"
        GOTO @idle
    END_IF
    WAIT frames=1
    GOTO @poll
@idle
    WAIT frames=1
    GOTO @idle
ORV
"$wine" run "$bin/qvcc.exe" build "$work/project" -o "$work/compiled" >/dev/null 2>&1
[ -s "$work/compiled/qvbin/qvcfg.qbn" ]; expect "qvcc.exe compiled the input game" $?
game="$work/game"
mkdir -p "$game"
cp "$bin"/quvine.exe "$bin"/*.DLL "$game"/
cp -r "$work/compiled/qvbin" "$game"/
class="$(class_of "$game/quvine.exe")"

"$wine" run "$game/quvine.exe" >/dev/null 2>&1 &
engine=$!
out="$(helper --wait 30000 windows "$class")"
grep -qE '^window 0x[0-9a-f]+ visible=1 ' <<<"$out"; expect "window shown: $out" $?

# 1. The configured client size.
out="$(helper client "$class")"
grep -q '^client 640 480 ' <<<"$out"; expect "client 640 x 480: $out" $?

# 2. The system makes the window wider only: the height follows the aspect.
read -r _ cw ch _ <<<"$out"
helper resize "$class" 900 560 >/dev/null
sleep 1
out="$(helper client "$class")"
read -r _ nw nh _ <<<"$out"
[ -n "$nw" ] && [ "$nw" -gt "$cw" ] && [ $((nw * 3)) -ge $((nh * 4 - 4)) ] && [ $((nw * 3)) -le $((nh * 4 + 4)) ]
expect "4:3 kept after sizing: $out (was $cw x $ch)" $?

# 3. A key and a click with real X input reach the script's counters. This
# comes before any question box: under wine without a window manager, no
# window is in the foreground after a box closes, and key presses then reach
# no window (clicks still do).
helper activate "$class" >/dev/null
out="$(helper client "$class")"
read -r _ _ _ _ ox oy <<<"$out"
xdo mousemove $((ox + 100)) $((oy + 50))
sleep 0.3
xdo keydown a
sleep 0.3
xdo keyup a
xdo mousedown 1
sleep 0.3
xdo mouseup 1
out="$(helper --wait 10000 dialog)"
grep -q 'text=seen' <<<"$out"; expect "the game saw the key and the click: $out" $?
helper answer 1 >/dev/null

# 4. The close box asks; No keeps the game running, Yes ends it cleanly.
helper syscommand "$class" 61536 >/dev/null
out="$(helper --wait 10000 dialog)"
grep -q 'title=input' <<<"$out"; expect "the close question: $out" $?
helper answer 7 >/dev/null
sleep 1
kill -0 "$engine" 2>/dev/null; expect "No keeps the game running" $?
helper syscommand "$class" 61536 >/dev/null
helper --wait 10000 dialog >/dev/null
helper answer 6 >/dev/null
ended=1
for _ in $(seq 1 100); do
  kill -0 "$engine" 2>/dev/null || { wait "$engine"; ended=$?; break; }
  sleep 0.1
done
expect "Yes ends the game (status $ended)" "$ended"
kill "$engine" 2>/dev/null
helper close "$class" >/dev/null

echo "input: $passed passed, $failed failed"
[ "$failed" = 0 ]
