#!/usr/bin/env bash
# The window_modes game under wine: window 0 goes to full screen and back
# beside window 1. Where the display offers the mode, window 0 fills the
# screen without a caption; where it does not, the game says so and stays
# windowed. Either way the window comes back at its client size with its
# caption, and window 1 stays where it was. Then a file and a folder dropped
# on window 0 with a real XDND drop (the way a file manager drops) reach
# the script's file count and list, the folder with its trailing backslash.
#   window_modes_test.sh BIN_DIR DIALOG_HELPER_EXE WORK_DIR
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
# The Static text of the message box now shown, once its title is $1.
box_text() {
  local out
  out="$(helper --wait 20000 dialog)"
  grep -qx "title=$1" <<<"$out" || { echo "box '$1' expected: $out" >&2; return 1; }
  sed -n 's/^child id=[0-9-]* class=Static .*text=//p' <<<"$out" | grep -v '^$' | tail -n 1
}
class_of() {
  local p
  p="z:$(printf '%s' "$1" | tr '/' '\\')"
  printf '%s' "$p" | tr 'A-Z' 'a-z' | tr '\\' ':'
}

if ! /usr/bin/python3 -c 'import Xlib' 2>/dev/null; then
  echo "python3-xlib missing (scripts/install-packages.sh installs it)"
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
"$wine" run "$bin/qvcc.exe" build "$root/tests/e2e/win/window_modes" -o "$work/compiled" >/dev/null 2>&1
[ -s "$work/compiled/qvbin/qvcfg.qbn" ]; expect "qvcc.exe compiled the window_modes game" $?
game="$work/game"
mkdir -p "$game"
cp "$bin"/quvine.exe "$bin"/*.DLL "$game"/
cp -r "$work/compiled/qvbin" "$game"/
class="$(class_of "$game/quvine.exe")"

"$wine" run "$game/quvine.exe" >/dev/null 2>&1 &
engine=$!

# 1. Before: window 0 at its client size with a caption, window 1 placed.
text="$(box_text ready)"; expect "the first box: $text" $?
out="$(helper client "$class")"
grep -q '^client 640 480 ' <<<"$out"; expect "window 0 at 640 x 480: $out" $?
sub_before="$(helper rect "${class}_sub_1")"
grep -q '^rect ' <<<"$sub_before"; expect "window 1 found: $sub_before" $?
helper answer 1 >/dev/null

# 2. Full screen: the screen's size without a caption, or the refusal shown
# and the window still windowed.
out="$(helper --wait 20000 dialog)"
if grep -qx 'title=' <<<"$out"; then
  grep -q 'text=PC' <<<"$out"; expect "the refusal names the display: $out" $?
  helper answer 1 >/dev/null
  text="$(box_text full)"
  [ "$text" = "0 640 480" ]; expect "refused: still windowed at 640 x 480 ($text)" $?
else
  text="$(box_text full)"
  read -r _ sw sh <<<"$(helper screen)"
  [ "$text" = "1 $sw $sh" ]; expect "full screen at the screen's $sw x $sh ($text)" $?
  out="$(helper rect "$class")"
  read -r _ _ _ _ _ style <<<"$out"
  [ $((${style#style=} & 0x00C00000)) -eq 0 ]; expect "no caption in full screen: $out" $?
fi
helper answer 1 >/dev/null

# 3. Back: the client size and caption again, window 1 untouched.
text="$(box_text back)"
[ "$text" = "0 640 480" ]; expect "windowed again at 640 x 480 ($text)" $?
out="$(helper client "$class")"
grep -q '^client 640 480 ' <<<"$out"; expect "window 0 client 640 x 480: $out" $?
out="$(helper rect "$class")"
read -r _ _ _ _ _ style <<<"$out"
[ $((${style#style=} & 0x00C00000)) -eq $((0x00C00000)) ]; expect "the caption is back: $out" $?
sub_after="$(helper rect "${class}_sub_1")"
[ "$sub_after" = "$sub_before" ]; expect "window 1 where it was: $sub_after (was $sub_before)" $?
helper answer 1 >/dev/null

# 4. A file and a folder dropped on window 0's client area.
mkdir -p "$work/drop/a folder"
printf 'x' >"$work/drop/dropped.txt"
read -r _ _ _ _ ox oy <<<"$(helper client "$class")"
# The box just answered may still cover the spot for a moment.
for _ in 1 2 3 4 5 6; do
  out="$( (eval "$("$wine" env 2>/dev/null)" && /usr/bin/python3 "$root/tests/e2e/win/xdnd_drop.py" \
    $((ox + 100)) $((oy + 100)) "$work/drop/dropped.txt" "$work/drop/a folder") 2>&1)"
  grep -q '^no XDND-aware window' <<<"$out" || break
  sleep 0.5
done
grep -qx 'finished accepted=1' <<<"$out"; expect "the drop was accepted: $out" $?
text="$(box_text drop)"
IFS='|' read -r count first second <<<"$text"
[ "$count" = 2 ]; expect "two names dropped ($text)" $?
[[ "$first" == *'\\dropped.txt' ]]; expect "the file's name: $first" $?
[[ "$second" == *'\\a folder\\' ]]; expect "the folder with its backslash: $second" $?
helper answer 1 >/dev/null

for _ in $(seq 1 100); do kill -0 "$engine" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$engine" 2>/dev/null; then
  expect "game ended after its last box" 1
  # Closing the window ends the program itself, not only wine's launcher.
  helper answer 1 >/dev/null
  helper syscommand "$class" 61536 >/dev/null
  helper answer 6 >/dev/null
  helper close "$class" >/dev/null
  kill "$engine" 2>/dev/null
fi
wait "$engine" 2>/dev/null

echo "window_modes: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
