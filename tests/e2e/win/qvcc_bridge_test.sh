#!/usr/bin/env bash
# qvcc's side of the compiler bridge under wine: installed as
# system\VADar\VADar.exe beside a game project, started with "qv" by a stand-in
# for the engine; a good project hands over every compiled file, a broken one
# shows its errors in a message box and answers result 0.
#   qvcc_bridge_test.sh STANDIN_EXE QVCC_EXE DIALOG_HELPER_EXE
set -uo pipefail
standin="$1"
qvcc="$2"
helper="$3"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
wine="$root/scripts/wine-env.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
expect() {  # expect NAME CONDITION-EXIT-STATUS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1"; fi
}
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"; }

# A good project: the engine folder holds the project in a subfolder.
mkdir -p "$tmp/game/system/VADar"
cp "$qvcc" "$tmp/game/system/VADar/VADar.exe"
cp -r "$root/games/hello" "$tmp/game/hello"
out="$("$wine" run "$standin" "$(winpath "$tmp/game")" "$(winpath "$tmp/game/system/VADar/VADar.exe")" 2>/dev/null | tr -d '\r')"
grep -q "^result=1 count=9 " <<<"$out"; expect "good project: result and count: $out" $?
grep -qF "folder=$(winpath "$tmp/game/hello")\\" <<<"$out"; expect "good project: data folder" $?
for f in qvc qve qvt_list qvt qvl qvv qvcfg qvt00000 qvt00001; do
  grep -q "^file qvbin\\\\$f.qbn [0-9]* version=555$" <<<"$out"; expect "good project: $f.qbn" $?
done
grep -qx "records ok" <<<"$out"; expect "good project: records" $?

# A broken project: the diagnostics appear in a message box, then result 0.
mkdir -p "$tmp/bad/system/VADar"
cp "$qvcc" "$tmp/bad/system/VADar/VADar.exe"
printf 'title = bad\n' >"$tmp/bad/project.qvproj"
printf '@SYSTEM_START\n    LAYR name="x"\n    END\n' >"$tmp/bad/main.orv"
"$wine" run "$standin" "$(winpath "$tmp/bad")" "$(winpath "$tmp/bad/system/VADar/VADar.exe")" >"$tmp/bad.out" 2>/dev/null &
pid=$!
box="$("$wine" run "$helper" --wait 20000 dialog 2>/dev/null | tr -d '\r')"
grep -q "title=ORVANE compiler" <<<"$box"; expect "broken project: message box: $box" $?
grep -qF "main.orv:2:5: error: unknown command 'LAYR'; did you mean 'LAYER'?" <<<"$box"; expect "broken project: diagnostics" $?
"$wine" run "$helper" answer 2 >/dev/null 2>&1 || "$wine" run "$helper" answer 1 >/dev/null 2>&1
wait "$pid"
grep -q "^result=0 count=0 " <(tr -d '\r' <"$tmp/bad.out"); expect "broken project: result 0: $(cat "$tmp/bad.out")" $?

echo "qvcc bridge: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
