#!/usr/bin/env bash
# Benchmark: time from process creation to the engine's first frame under
# wine64, and how much of it is the engine's own start-up beyond wine's start
# of the program (the time until main() is reached).
#   first_frame_bench.sh PROBE_EXE [RUNS]
set -euo pipefail
probe="$1"
runs="${2:-5}"
wine="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/wine-env.sh"
export QV_WINE_OWNER=bench
dir="$(mktemp -d)"
trap '"$wine" stop >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
"$wine" start >/dev/null
cp "$probe" "$(dirname "$probe")"/*.DLL "$dir"/
"$wine" run "$(dirname "$probe")/qvcc.exe" build "$(cd "$(dirname "$0")/../../.." && pwd)/games/demo" -o "$dir" >/dev/null 2>&1
exe="$dir/$(basename "$probe")"

sum_main=0
sum_frame=0
for i in $(seq 1 "$runs"); do
  out="$("$wine" run "$exe" 2>/dev/null | tr -d '\r')"
  main="$(sed -n 's/^main reached \([0-9.]*\) ms.*/\1/p' <<<"$out")"
  frame="$(sed -n 's/^first frame \([0-9.]*\) ms.*/\1/p' <<<"$out")"
  if [ -z "$main" ] || [ -z "$frame" ] || [ "${frame%%.*}" -lt 0 ]; then
    echo "probe did not reach its first frame: $out" >&2
    exit 1
  fi
  sum_main="$(awk -v a="$sum_main" -v b="$main" 'BEGIN{print a + b}')"
  sum_frame="$(awk -v a="$sum_frame" -v b="$frame" 'BEGIN{print a + b}')"
done
awk -v m="$sum_main" -v f="$sum_frame" -v n="$runs" 'BEGIN{
  printf "wine start of the program (creation to main): %.1f ms\n", m / n;
  printf "creation to the first frame: %.1f ms\n", f / n;
  printf "engine start-up to the first frame beyond wine'\''s own start: %.1f ms\n", (f - m) / n }'
