#!/usr/bin/env bash
# quvine.exe under wine: it starts and runs its main loop until its window
# is closed; a second copy of the same executable ends silently and raises
# the first window; a copy under another name in the same folder ends at the
# folder mutex; "/QVCFG" starts the settings program without showing a
# window; bytes after the built length that are not an appended block leave
# it an ordinary executable.
#   quvine_instances_test.sh BIN_DIR DIALOG_HELPER_EXE WORK_DIR
set -uo pipefail
bin="$1"
helper_exe="$2"
work="$3"
wine="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/wine-env.sh"
# The settings program's name; on the Linux side wine keeps file names in UTF-8.
settings='エンジン設定.exe'
passed=0
failed=0

expect() {  # expect NAME STATUS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1"; fi
}
helper() { "$wine" run "$helper_exe" "$@" 2>/dev/null | tr -d '\r'; }

# The engine's window class is its own path as wine reports it, lower-cased,
# with every "\" replaced by ":".
class_of() {  # class_of LINUX_PATH
  local p
  p="z:$(printf '%s' "$1" | tr '/' '\\')"
  p="$(printf '%s' "$p" | tr 'A-Z' 'a-z' | tr '\\' ':')"
  printf '%s' "$p"
}

# The demo game, compiled once by qvcc.exe.
compiled="$work/compiled"
rm -rf "$compiled"
"$wine" run "$bin/qvcc.exe" build "$(cd "$(dirname "$0")/../../.." && pwd)/games/demo" -o "$compiled" >/dev/null 2>&1
[ -s "$compiled/qvbin/qvcfg.qbn" ]; expect "qvcc.exe compiled the demo game" $?

# A game folder holding the engine, its DLLs and the compiled game.
stage() {  # stage DIR
  rm -rf "$1"
  mkdir -p "$1"
  cp "$bin"/quvine.exe "$bin"/*.DLL "$1"/
  cp "$bin/$settings" "$1"/
  cp -r "$compiled/qvbin" "$1"/
}

# Waits at most $2 seconds for a background process to end; status 124 on timeout.
wait_for() {  # wait_for PID SECONDS
  local i
  for i in $(seq 1 $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
    sleep 0.1
  done
  kill "$1" 2>/dev/null
  return 124
}

game="$work/game"
stage "$game"
class="$(class_of "$game/quvine.exe")"

# 1. The first copy starts, shows its window and runs.
"$wine" run "$game/quvine.exe" >/dev/null 2>&1 &
first=$!
out="$(helper --wait 30000 windows "$class")"
grep -qE '^window 0x[0-9a-f]+ visible=1 ' <<<"$out"; expect "first window shown: $out" $?
sleep 2
kill -0 "$first" 2>/dev/null; expect "first copy still running its main loop" $?

# 2. A second copy of the same executable ends silently and raises the first.
helper minimize "$class" >/dev/null
out="$(helper windows "$class")"
grep -q 'iconic=1' <<<"$out"; expect "first window minimised: $out" $?
"$wine" run "$game/quvine.exe" >/dev/null 2>&1 &
second=$!
wait_for "$second" 30
status=$?
[ "$status" -eq 0 ]; expect "second copy ended with 0 (status $status)" $?
out="$(helper windows "$class")"
grep -qx 'count 1' <<<"$out"; expect "still one window: $out" $?
grep -qE 'visible=1 iconic=0 foreground=1' <<<"$out"; expect "first window restored and in front: $out" $?
out="$(helper dialog)"
[ "$out" = "none" ]; expect "no message box: $out" $?

# 3. A copy under another name in the same folder ends at the folder mutex.
cp "$game/quvine.exe" "$game/other.exe"
"$wine" run "$game/other.exe" >/dev/null 2>&1 &
other=$!
wait_for "$other" 30
status=$?
[ "$status" -eq 0 ]; expect "other executable ended with 0 (status $status)" $?
out="$(helper windows "$(class_of "$game/other.exe")")"
grep -qx 'count 0' <<<"$out"; expect "other executable showed no window: $out" $?

# 4. Closing the window ends the first copy cleanly.
out="$(helper close "$class")"
grep -qE '^closed ' <<<"$out"; expect "close sent: $out" $?
wait_for "$first" 30
status=$?
[ "$status" -eq 0 ]; expect "first copy ended with 0 after its window closed (status $status)" $?

# 5. "/QVCFG" in capitals starts the settings program and shows no window.
rm -f "$game/qvsettings.log"
"$wine" run "$game/quvine.exe" /QVCFG >/dev/null 2>&1 &
cfg=$!
wait_for "$cfg" 30
status=$?
[ "$status" -eq 0 ]; expect "settings start ended with 0 (status $status)" $?
for i in $(seq 1 100); do [ -s "$game/qvsettings.log" ] && break; sleep 0.1; done
grep -q '/qvcfg' "$game/qvsettings.log" 2>/dev/null; expect "settings program started with /qvcfg" $?
out="$(helper windows "$class")"
grep -qx 'count 0' <<<"$out"; expect "no engine window for /QVCFG: $out" $?

# 6. Bytes after the built length that are not an appended block.
junk="$work/junk"
stage "$junk"
printf 'JUNKJUNKJUNKJUNKJUNK' >>"$junk/quvine.exe"
jclass="$(class_of "$junk/quvine.exe")"
"$wine" run "$junk/quvine.exe" >/dev/null 2>&1 &
j=$!
out="$(helper --wait 30000 windows "$jclass")"
grep -qE '^window 0x[0-9a-f]+ visible=1 ' <<<"$out"; expect "executable with trailing bytes runs as ordinary: $out" $?
helper close "$jclass" >/dev/null
wait_for "$j" 30
status=$?
[ "$status" -eq 0 ]; expect "executable with trailing bytes ended with 0 (status $status)" $?

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
