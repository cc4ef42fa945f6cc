#!/usr/bin/env bash
# Pack archives and the updater under wine. An appended-pack quvine.exe built
# by qvpack.exe reads the archive inside itself (and nothing from its
# folder), and one with a preview is a screen saver; an ordinary game walks
# its PAC folder; the updater, answered through dialog_helper, finds the install
# folder through the registry, refuses while the game runs, copies the three
# files, and reports a read-only archive as a failure while still copying
# the other two.
#   packs_updater_test.sh BIN_DIR DIALOG_HELPER_EXE WORK_DIR
set -uo pipefail
bin="$(realpath "$1")"
helper_exe="$(realpath "$2")"
work="$(realpath -m "$3")"
wine="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/wine-env.sh"
passed=0
failed=0

expect() {  # expect NAME STATUS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1"; fi
}
helper() { "$wine" run "$helper_exe" "$@" 2>/dev/null | tr -d '\r'; }
qvpack() { "$wine" run "$bin/qvpack.exe" "$@" >/dev/null 2>&1; }
class_of() {  # the engine's instance name for a Linux path of its executable
  local p
  p="z:$(printf '%s' "$1" | tr '/' '\\')"
  printf '%s' "$p" | tr 'A-Z' 'a-z' | tr '\\' ':'
}
wait_for() {  # wait_for PID SECONDS; status 124 on timeout
  local i
  for i in $(seq 1 $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
    sleep 0.1
  done
  kill "$1" 2>/dev/null
  return 124
}
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

rm -rf "$work"
mkdir -p "$work"

# ---- 1. appended-pack executables -------------------------------------------------------
src="$work/src"
# The demo game's compiled files, so the appended game really starts.
"$wine" run "$bin/qvcc.exe" build "$(cd "$(dirname "$0")/../../.." && pwd)/games/demo" -o "$src" >/dev/null 2>&1
[ -s "$src/qvbin/qvcfg.qbn" ]; expect "qvcc.exe compiled the demo game" $?
printf 'first' >"$src/a.txt"
printf 'other' >"$src/b.txt"
qvpack create "$src" "$work/good.qpf"
[ -s "$work/good.qpf" ]; expect "qvpack.exe created an archive" $?

# The same archive with its second entry renamed to the first one's name:
# same hash, scrambled name changed from "b" to "a" (one bit pattern, 3).
python3 - "$work/good.qpf" "$work/dup.qpf" <<'EOF'
import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
pos, entries = 32, []
count = struct.unpack_from('<I', d, 8)[0]
for k in range(2):
    entries.append(pos)
    name_len = 5   # "a.txt" and "b.txt" sort first; only those two are used
    pos += 27 + name_len
a, b = entries[0], entries[1]
d[b:b + 4] = d[a:a + 4]
d[b + 5] ^= ord('a') ^ ord('b')
open(sys.argv[2], 'wb').write(d)
EOF

game="$work/game"
mkdir -p "$game/pac"
cp "$bin"/*.DLL "$game"/
# An archive in the folder that would stop start-up if it were read.
cp "$work/dup.qpf" "$game/pac/folder.qpf"

qvpack append "$bin/quvine.exe" "$work/good.qpf" "$game/quvine.exe"
class="$(class_of "$game/quvine.exe")"
cp "$game/quvine.exe" "$work/good-game.exe"
"$wine" run "$game/quvine.exe" >/dev/null 2>&1 &
pid=$!
out="$(helper --wait 30000 windows "$class")"
grep -qE '^window 0x[0-9a-f]+ visible=1 ' <<<"$out"; expect "appended-pack game starts and shows its window: $out" $?
out="$(helper dialog)"
[ "$out" = "none" ]; expect "no error: the folder's archive was not read: $out" $?
helper close "$class" >/dev/null
wait_for "$pid" 30; expect "appended-pack game ends" $?

# The duplicate inside the executable is found: its directory was read from the executable itself.
qvpack append "$bin/quvine.exe" "$work/dup.qpf" "$game/quvine.exe"
cmp -s "$game/quvine.exe" "$work/good-game.exe"; [ $? -ne 0 ]; expect "appended executable rewritten" $?
"$wine" run "$game/quvine.exe" >/dev/null 2>&1 &
pid=$!
out="$(helper --wait 30000 dialog)"
LC_ALL=C grep -qF "[a.txt]" <<<"$out" && LC_ALL=C grep -qF "$(sjis '重複しています。')" <<<"$out"
expect "104150 names the entry inside the executable: $out" $?
helper answer 1034 >/dev/null
wait_for "$pid" 30; expect "game ends after the report" $?

# With a preview picture the executable is a screen saver: "/c" shows its information box.
python3 - "$work/preview.bmp" <<'EOF2'
import struct, sys
w, h = 7, 5
stride = (w * 3 + 3) & ~3
pixels = bytes([0x40, 0x80, 0xC0] * w + [0] * (stride - 3 * w)) * h
header = b'BM' + struct.pack('<IHHI', 54 + len(pixels), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0)
open(sys.argv[1], 'wb').write(header + info + pixels)
EOF2
qvpack append "$bin/quvine.exe" "$work/good.qpf" "$game/saver.scr" --preview "$work/preview.bmp"
"$wine" run "$game/saver.scr" /c >/dev/null 2>&1 &
pid=$!
out="$(helper --wait 30000 dialog)"
LC_ALL=C grep -qxF "title=$(sjis '情報')" <<<"$out"; expect "screen saver with preview answers /c: $out" $?
helper answer 1 >/dev/null
wait_for "$pid" 30; expect "screen saver ends" $?

# An ordinary game finds the archives of its "pac" folder (any letter case).
plain="$work/plain"
mkdir -p "$plain/PAC"
cp "$bin"/*.DLL "$bin/quvine.exe" "$plain"/
cp "$work/dup.qpf" "$plain/PAC/Data.QPF"
"$wine" run "$plain/quvine.exe" >/dev/null 2>&1 &
pid=$!
out="$(helper --wait 30000 dialog)"
LC_ALL=C grep -qF "[a.txt]" <<<"$out"; expect "the walk finds PAC\\Data.QPF: $out" $?
helper answer 1034 >/dev/null
wait_for "$pid" 30; expect "game ends after the report" $?

# ---- 2. the updater --------------------------------------------------------------------
install="$work/install"
patch="$work/patch"
mkdir -p "$install/pac" "$patch/data/pac"
printf 'old ini' >"$install/inst.ini"
printf 'old main' >"$install/pac/qvbin.qpf"
printf 'old update' >"$install/pac/update1.qpf"
cp "$bin"/*.DLL "$install"/
cp "$bin/quvine.exe" "$install/velmoranth.exe"
cp -r "$src/qvbin" "$install"/   # the installed game runs from loose compiled files
printf 'new ini' >"$patch/data/inst.ini"
cp "$work/good.qpf" "$patch/data/pac/qvbin.qpf"
printf 'new update' >"$patch/data/pac/update1.qpf"
cp "$bin/updater.exe" "$patch/"
dir="Z:$(printf '%s' "$install" | tr '/' '\\')\\"
"$wine" run reg add 'HKCU\Software\TAVRO\velmoranth' /v Dir /t REG_SZ /d "$dir" /f >/dev/null 2>&1
expect "registry value set" $?

run_updater() { (cd "$patch" && "$wine" run ./updater.exe >/dev/null 2>&1) & }
title=$(sjis 'ソラミネ')
updCaption="$title$(sjis ' アップデート')"

# While the game runs: refused, nothing copied.
gclass="$(class_of "$install/velmoranth.exe")"
"$wine" run "$install/velmoranth.exe" >/dev/null 2>&1 &
gpid=$!
helper --wait 30000 windows "$gclass" >/dev/null
run_updater
upid=$!
out="$(helper --wait 30000 dialog)"
LC_ALL=C grep -qxF "title=$(sjis 'エラー')" <<<"$out"; expect "running game refused (caption): $out" $?
LC_ALL=C grep -qF "$title$(sjis ' が起動中です。')" <<<"$out"; expect "running game refused (text)" $?
helper answer 1 >/dev/null
wait_for "$upid" 30
[ "$(cat "$install/inst.ini")" = "old ini" ]; expect "nothing copied while the game runs" $?
helper close "$gclass" >/dev/null
wait_for "$gpid" 30; expect "game ends when its window is closed" $?

# A second updater exits silently while the first waits at its confirmation.
run_updater
upid=$!
out="$(helper --wait 30000 dialog)"
LC_ALL=C grep -qxF "title=$updCaption" <<<"$out"; expect "first confirmation: $out" $?
(cd "$patch" && "$wine" run ./updater.exe >/dev/null 2>&1)
expect "second updater exits" $?
helper answer 6 >/dev/null
out="$(helper --wait 30000 dialog)"
LC_ALL=C grep -qF "ver1.01 $(sjis 'へアップデート処理を開始します。')" <<<"$out"; expect "second confirmation: $out" $?
helper answer 6 >/dev/null
out="$(helper --wait 30000 dialog)"
LC_ALL=C grep -qxF "title=$(sjis '完了')" <<<"$out"; expect "success message: $out" $?
helper answer 1 >/dev/null
wait_for "$upid" 30; expect "updater ends" $?
[ "$(cat "$install/inst.ini")" = "new ini" ] && cmp -s "$install/pac/qvbin.qpf" "$work/good.qpf" &&
  [ "$(cat "$install/pac/update1.qpf")" = "new update" ]
expect "the three files copied" $?
ls "$install/pac" | grep -q updating; [ $? -ne 0 ]; expect "no temporary file left" $?

# A read-only archive: failure message, the other two still copied.
printf 'old ini' >"$install/inst.ini"
printf 'old main' >"$install/pac/qvbin.qpf"
printf 'old update' >"$install/pac/update1.qpf"
chmod a-w "$install/pac/qvbin.qpf"
run_updater
upid=$!
helper --wait 30000 dialog >/dev/null && helper answer 6 >/dev/null
helper --wait 30000 dialog >/dev/null && helper answer 6 >/dev/null
out="$(helper --wait 30000 dialog)"
LC_ALL=C grep -qxF "title=$(sjis '失敗')" <<<"$out"; expect "read-only target reported: $out" $?
LC_ALL=C grep -qF "$(sjis '一部ファイルがコピー出来ませんでした。')" <<<"$out"; expect "failure text" $?
helper answer 1 >/dev/null
wait_for "$upid" 30
[ "$(cat "$install/inst.ini")" = "new ini" ] && [ "$(cat "$install/pac/update1.qpf")" = "new update" ]
expect "the other two copied" $?
[ "$(cat "$install/pac/qvbin.qpf")" = "old main" ]; expect "read-only archive untouched" $?
chmod u+w "$install/pac/qvbin.qpf"

"$wine" run reg delete 'HKCU\Software\TAVRO\velmoranth' /f >/dev/null 2>&1
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
