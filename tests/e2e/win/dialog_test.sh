#!/usr/bin/env bash
# Message boxes and windows of a program under wine, read and driven by
# dialog_helper: the box's Shift-JIS caption and text, each answer reaching
# the program, and minimising and closing a window by its class.
#   dialog_test.sh PLATFORM_CHECK_EXE DIALOG_HELPER_EXE
set -uo pipefail
check="$1"
helper="$2"
wine="$(dirname "$0")/../../../scripts/wine-env.sh"
passed=0
failed=0

expect() {  # expect NAME CONDITION-EXIT-STATUS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1"; fi
}

helper() { "$wine" run "$helper" "$@" 2>/dev/null | tr -d '\r'; }

# Shift-JIS bytes of the box platform_check shows: caption 確認, text 続けますか？
caption=$'\x8a\x6d\x94\x46'
text=$'\x91\xb1\x82\xaf\x82\xdc\x82\xb7\x82\xa9\x81\x48'

# Each answer reaches the program as its exit status.
for answer in 6 7; do
  "$wine" run "$check" msgbox >/dev/null 2>&1 &
  pid=$!
  out="$(helper --wait 20000 dialog)"
  LC_ALL=C grep -qxF "title=$caption" <<<"$out"; expect "box caption (answer $answer): $out" $?
  LC_ALL=C grep -qF "id=65535 class=Static enabled=1 default=0 text=$text" <<<"$out"; expect "box text (answer $answer)" $?
  LC_ALL=C grep -qE "^child id=$answer class=Button enabled=1 " <<<"$out"; expect "box has button $answer" $?
  out="$(helper answer "$answer")"
  grep -qx "answered $answer" <<<"$out"; expect "answer $answer sent: $out" $?
  wait "$pid"
  status=$?
  [ "$status" -eq "$answer" ]; expect "program got answer $answer (status $status)" $?
done
out="$(helper dialog)"
[ "$out" = "none" ]; expect "no box left: $out" $?

# A window: listed, minimised, closed.
"$wine" run "$check" window >/dev/null 2>&1 &
pid=$!
out="$(helper --wait 20000 windows QvCheckWindow)"
grep -qE '^window 0x[0-9a-f]+ visible=1 iconic=0 foreground=[01] title=quvine check$' <<<"$out"; expect "window listed: $out" $?
grep -qx "count 1" <<<"$out"; expect "one window" $?
out="$(helper minimize QvCheckWindow)"
grep -qE '^minimized 0x[0-9a-f]+ iconic=1$' <<<"$out"; expect "minimised: $out" $?
out="$(helper windows QvCheckWindow)"
grep -qE 'visible=1 iconic=1 ' <<<"$out"; expect "listed as minimised: $out" $?
out="$(helper close QvCheckWindow)"
grep -qE '^closed 0x[0-9a-f]+$' <<<"$out"; expect "close sent: $out" $?
wait "$pid"
status=$?
[ "$status" -eq 3 ]; expect "program ended through WM_DESTROY (status $status)" $?
out="$(helper windows QvCheckWindow)"
grep -qx "count 0" <<<"$out"; expect "window gone: $out" $?

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
