#!/usr/bin/env bash
# A compiled game's MESSAGE_BOX and CLIP_GET under wine: the Yes, No and
# Cancel box answered No by dialog_helper makes the game's next box show the
# stored 2, and CLIP_GET reads (without its control characters) the text the
# helper put on the clipboard; the text-input dialog IDD_QVI takes what the
# helper types and has no Cancel.
#   utility_game_test.sh BIN_DIR DIALOG_HELPER_EXE WORK_DIR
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

game="$work/game"
rm -rf "$work"
mkdir -p "$game"
"$wine" run "$bin/qvcc.exe" build "$root/tests/e2e/win/utility_game" -o "$game" >/dev/null 2>&1
[ -s "$game/qvbin/qvcfg.qbn" ]; expect "qvcc.exe compiled the game" $?
cp "$bin"/quvine.exe "$bin"/*.DLL "$game"/

"$wine" run "$game/quvine.exe" >/dev/null 2>&1 &
pid=$!

out="$(helper --wait 30000 dialog)"
grep -qx "title=ask" <<<"$out"; expect "first box: $out" $?
for id in 6 7 2; do
  grep -qE "^child id=$id class=Button " <<<"$out"; expect "first box has button $id" $?
done
out="$(helper answer 7)"
grep -qx "answered 7" <<<"$out"; expect "answered No: $out" $?

# The second box shows the stored answer; meanwhile the clipboard is filled.
out="$(helper --wait 20000 dialog)"
while grep -qx "title=ask" <<<"$out"; do sleep 0.2; out="$(helper --wait 20000 dialog)"; done
grep -qx "title=answer" <<<"$out"; expect "second box: $out" $?
grep -qF "text=2" <<<"$out"; expect "second box shows 2" $?
out="$(helper clipboard 'a\tb\r\nc')"
grep -qx "clipboard 6" <<<"$out"; expect "clipboard set: $out" $?
helper answer 1 >/dev/null

out="$(helper --wait 20000 dialog)"
while grep -qx "title=answer" <<<"$out"; do sleep 0.2; out="$(helper --wait 20000 dialog)"; done
grep -qx "title=clip" <<<"$out"; expect "third box: $out" $?
grep -qE "class=Static .*text=abc$" <<<"$out"; expect "CLIP_GET read abc" $?
helper answer 1 >/dev/null

out="$(helper --wait 20000 dialog)"
while grep -qx "title=clip" <<<"$out"; do sleep 0.2; out="$(helper --wait 20000 dialog)"; done
grep -qx "title=name" <<<"$out"; expect "input dialog: $out" $?
grep -qx "child id=1001 class=Static enabled=1 default=0 text=who?" <<<"$out"; expect "input dialog text" $?
grep -qx "child id=1000 class=Edit enabled=1 default=0 text=nobody" <<<"$out"; expect "input field's first text" $?
grep -qE "^child id=1 class=Button enabled=1 default=1 text=OK$" <<<"$out"; expect "OK is the default button" $?
grep -qE "^child id=2 " <<<"$out"; [ $? -ne 0 ]; expect "no Cancel button" $?
out="$(helper settext 1000 Yamada)"
grep -qx "typed 1000" <<<"$out"; expect "typed: $out" $?
helper answer 1 >/dev/null
out="$(helper --wait 20000 dialog)"
while grep -qx "title=name" <<<"$out"; do sleep 0.2; out="$(helper --wait 20000 dialog)"; done
grep -qx "title=hello" <<<"$out"; expect "fourth box: $out" $?
grep -qE "class=Static .*text=Yamada$" <<<"$out"; expect "the typed name came back" $?
helper answer 1 >/dev/null

for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill "$pid"; expect "game ended after its last box" 1; }
wait "$pid" 2>/dev/null

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
