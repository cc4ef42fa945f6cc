#!/usr/bin/env bash
# The error dialog IDD_QVE under wine: its template, and the dialog a player
# sees (title, the Japanese message with CR LF line ends, which buttons exist,
# which is the default), read and pressed from outside by dialog_helper.
#   error_dialog_test.sh ERROR_DIALOG_CHECK_EXE DIALOG_HELPER_EXE
set -uo pipefail
check="$1"
helper="$2"
wine="$(dirname "$0")/../../../scripts/wine-env.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

expect() {  # expect NAME CONDITION-EXIT-STATUS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1"; fi
}
helper() { "$wine" run "$helper" "$@" 2>/dev/null | tr -d '\r'; }
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
has() { LC_ALL=C grep -qF -- "$2" "$1"; }

# The message as dialog_helper prints it: CR and LF escaped, "\" doubled.
header='[対象ファイル]\r\nscene\\開始.txt\r\n\r\n[場所]\r\n12 行目\r\n\r\n[内容]\r\n\r\n'
body='[背景.png]ファイルが\r\n存在しません。'
with_position="$(sjis "$header$body")"
without_position="$(sjis "$body")"
edit_label="$(sjis '編集(&E)')"
quit_label="$(sjis '終了(&X)')"
font="$(sjis 'ＭＳ Ｐゴシック')"

out="$("$wine" run "$check" resource 2>/dev/null | tr -d '\r')"
grep -qx "resource ok" <<<"$out"; expect "template: $out" $?

# run MODE TEXT EDIT(absent|enabled|disabled) DEFAULT PRESS-EDIT JUMPS
run() {
  local mode=$1 text=$2 edit=$3 default=$4 press=$5 jumps=$6 log="$tmp/$1.out" pid out status
  "$wine" run "$check" "$mode" >"$log" 2>/dev/null &
  pid=$!
  out="$(helper --wait 20000 dialog)"
  grep -qx "title=ORVANE Debug Info." <<<"$out"; expect "$mode: title: $out" $?
  LC_ALL=C grep -qxF "child id=1032 class=Edit enabled=1 default=0 text=$text" <<<"$out"; expect "$mode: message" $?
  LC_ALL=C grep -qxF "child id=1034 class=Button enabled=1 default=$([ "$default" = 1034 ] && echo 1 || echo 0) text=$quit_label" <<<"$out"
  expect "$mode: quit button" $?
  case $edit in
    absent) ! grep -q "id=1033" <<<"$out"; expect "$mode: no edit button" $? ;;
    enabled) LC_ALL=C grep -qxF "child id=1033 class=Button enabled=1 default=1 text=$edit_label" <<<"$out"; expect "$mode: edit button" $? ;;
    disabled) LC_ALL=C grep -qxF "child id=1033 class=Button enabled=0 default=0 text=$edit_label" <<<"$out"; expect "$mode: edit button disabled" $? ;;
  esac
  if [ "$press" = 1 ]; then
    helper answer 1033 >/dev/null
    sleep 1
    # Edit leaves the dialog open.
    out="$(helper dialog)"
    grep -qx "title=ORVANE Debug Info." <<<"$out"; expect "$mode: still open after edit" $?
  fi
  helper answer 1034 >/dev/null
  wait "$pid"
  status=$?
  tr -d '\r' <"$log" >"$log.txt"
  [ "$status" -eq 0 ]; expect "$mode: program ended (status $status)" $?
  has "$log.txt" "font=$font"; expect "$mode: font: $(cat "$log.txt")" $?
  has "$log.txt" "closebox=0"; expect "$mode: no close box" $?
  has "$log.txt" "edit=$edit"; expect "$mode: edit $edit" $?
  has "$log.txt" "default=$default"; expect "$mode: default $default: $(cat "$log.txt")" $?
  has "$log.txt" "closed quit=1 jumps=$jumps"; expect "$mode: quit flag, $jumps jumps: $(cat "$log.txt")" $?
}

run player "$with_position" absent 1034 0 0
run developer "$with_position" enabled 1033 1 1
has "$tmp/developer.out.txt" "jump $(sjis 'scene\開始.txt') 12"; expect "editor jump to the reported line" $?
run nopos "$without_position" disabled 1034 1 0

out="$(helper dialog)"
[ "$out" = "none" ]; expect "no dialog left: $out" $?
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
