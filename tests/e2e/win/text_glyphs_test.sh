#!/usr/bin/env bash
# Glyphs of the IPA Gothic faces drawn by GDI (glyph_dump.exe under wine)
# and by the headless platform's FreeType (the host build's glyph_dump),
# compared by glyph_compare.py: the same advances, pixels within its
# tolerance. Exit 77 (skipped) when the host program has not been built.
#   text_glyphs_test.sh WIN_DUMP_EXE HOST_DUMP COMPARE_PY WORK_DIR
set -uo pipefail
exe="$(realpath "$1")"
host="$2"
compare="$3"
work="$(realpath -m "$4")"
wine="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/wine-env.sh"
if [ ! -x "$host" ]; then
  echo "skipped: no host glyph_dump at $host (build the host preset first)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
"$host" "$work/headless.txt" || { echo "FAIL host glyph_dump"; exit 1; }
(cd "$work" && "$wine" run "$exe" gdi.txt) || { echo "FAIL glyph_dump.exe under wine"; exit 1; }
python3 "$compare" "$work/gdi.txt" "$work/headless.txt"
