#!/usr/bin/env bash
# Saves under wine. A game whose "qvsfs.dat" chooses scheme 1 saves a
# variable into the roaming application-data folder (the folder chain does
# not exist before), and a second run of the same game loads it back and,
# only when the value arrived, saves a second file beside the first.
#   save_folder_test.sh BIN_DIR WORK_DIR
set -uo pipefail
bin="$(realpath "$1")"
work="$(realpath -m "$2")"
wine="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/wine-env.sh"
passed=0
failed=0
expect() {  # expect NAME STATUS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1"; fi
}

rm -rf "$work"
mkdir -p "$work/src/scripts" "$work/game"
cat >"$work/src/project.qvproj" <<'PROJ'
title = save test
width = 320
height = 240
visible = 0
debug = 0
sound = 0
version = 1
PROJ
cat >"$work/src/scripts/main.orv" <<'ORV'
global int $value[3]
@SYSTEM_START
    IF $sys.arg_count == 0
        $value[2] = 4242
        SAVE file="wine_first" block=7 var=$value
    ELSE
        LOAD file="wine_first" block=7 var=$value
        IF $value[2] == 4242
            SAVE file="wine_loaded" block=1 var=$value
        END_IF
    END_IF
    END
ORV
"$wine" run "$bin/qvcc.exe" build "$work/src" -o "$work/game" >/dev/null 2>&1
[ -s "$work/game/qvbin/qvcfg.qbn" ]; expect "qvcc.exe compiled the save game" $?
cp "$bin/quvine.exe" "$bin"/*.DLL "$work/game"/
# 32 words, word 21 = 1: the roaming application-data folder.
python3 -c "import struct,sys; open(sys.argv[1],'wb').write(struct.pack('<32i', *([0]*21 + [1] + [0]*10)))" \
  "$work/game/qvsfs.dat"

prefix="$("$wine" env | sed -n "s/^export WINEPREFIX='\(.*\)'$/\1/p")"
saves() { find "$prefix/drive_c/users" -path '*TAVRO_SaveData/velmoranth/save/*' -name "$1" 2>/dev/null | head -n 1; }
find "$prefix/drive_c/users" -depth -type d -name TAVRO_SaveData -exec rm -rf {} + 2>/dev/null

(cd "$work/game" && timeout 90 "$wine" run "$work/game/quvine.exe" >/dev/null 2>&1)
first="$(saves wine_first.sd)"
[ -n "$first" ]; expect "the first run saved into the per-user folder" $?
case "$first" in */AppData/Roaming/*|*/Application\ Data/*) true ;; *) false ;; esac
expect "the per-user folder is the roaming application data ($first)" $?
[ -z "$(find "$work/game" -name '*.sd')" ]; expect "nothing was saved beside the game" $?
[ "$(head -c 4 "$first" 2>/dev/null)" = QVSD ]; expect "the save file is a save image" $?

(cd "$work/game" && timeout 90 "$wine" run "$work/game/quvine.exe" load >/dev/null 2>&1)
[ -n "$(saves wine_loaded.sd)" ]; expect "the second run loaded the value back" $?
[ -z "$(find "$(dirname "$first")" -name '*.tmp')" ]; expect "no temporary file is left" $?

echo "save_folder: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
