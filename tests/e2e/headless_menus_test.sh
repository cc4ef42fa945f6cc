#!/usr/bin/env bash
# The window game on the headless engine: the player's session picks an item
# of the menu bar by its captions and answers the pop-up menu, and the game
# shows each menu command it received in a message box.
#   headless_menus_test.sh WORK_DIR QVCC QUVINE_HEADLESS
set -uo pipefail
work="$1"
qvcc="$2"
headless="$3"
root="$(cd "$(dirname "$0")/../.." && pwd)"
rm -rf "$work"
mkdir -p "$work"
"$qvcc" build "$root/tests/e2e/win/window_game" -o "$work/game" >/dev/null || { echo "FAIL compile"; exit 1; }
failed=0
run() {  # run EXPECTED_MENU EXPECTED_POPUP SESSION_LINES...
  local want_menu="$1" want_popup="$2"
  shift 2
  printf '%s\n' "$@" >"$work/session.txt"
  local out
  out="$("$headless" --game "$work/game" --virtual-clock --frames 200 --script "$work/session.txt" --log 2>&1)"
  grep -qF "[dialog] caption=\"menu\" text=\"$want_menu\"" <<<"$out" || { echo "FAIL bar $want_menu: $out"; failed=1; }
  grep -qF "[dialog] caption=\"popup\" text=\"$want_popup\"" <<<"$out" || { echo "FAIL popup $want_popup: $out"; failed=1; }
}
run 200 302 "10 menu path File/Open" "answer ok" "popup path Beta" "answer ok"
run 100 301 "5 menu 100" "answer ok" "popup 301" "answer ok"
# A missing item sends nothing; the later pick still counts.
out="$(printf '%s\n' "5 menu 999" "8 menu path Go" "answer ok" "popup none" >"$work/session.txt";
       "$headless" --game "$work/game" --virtual-clock --frames 60 --script "$work/session.txt" --log 2>&1)"
grep -qF "frame 5: no menu bar item 999" <<<"$out" || { echo "FAIL missing item: $out"; failed=1; }
grep -qF "[dialog] caption=\"menu\" text=\"100\"" <<<"$out" || { echo "FAIL pick after a miss: $out"; failed=1; }
grep -qF "caption=\"popup\"" <<<"$out" && { echo "FAIL a dismissed pop-up gave a command: $out"; failed=1; }
[ "$failed" -eq 0 ] && echo "headless menus passed"
exit "$failed"
