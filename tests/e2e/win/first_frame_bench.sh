#!/usr/bin/env bash
# Benchmark: time from process start to the engine's first frame under
# wine64, beside wine's own start of the same executable doing nothing.
#   first_frame_bench.sh PROBE_EXE [RUNS]
set -euo pipefail
probe="$1"
runs="${2:-5}"
wine="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/wine-env.sh"
export QV_WINE_OWNER=bench
"$wine" start >/dev/null
trap '"$wine" stop >/dev/null 2>&1 || true' EXIT
dir="$(mktemp -d)"
trap '"$wine" stop >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
cp "$probe" "$(dirname "$probe")"/*.DLL "$dir"/
exe="$dir/$(basename "$probe")"

ms() { date +%s%N | awk '{printf "%d", $1 / 1000000}'; }
total_engine=0
total_base=0
total_inside=0
for i in $(seq 1 "$runs"); do
  t0=$(ms); "$wine" run "$exe" -n >/dev/null 2>&1; t1=$(ms)
  out="$("$wine" run "$exe" 2>/dev/null | tr -d '\r')"; t2=$(ms)
  inside="$(sed -n 's/^first frame \([0-9.]*\) ms.*/\1/p' <<<"$out")"
  [ -n "$inside" ] || { echo "probe did not reach its first frame: $out" >&2; exit 1; }
  total_base=$((total_base + t1 - t0))
  total_engine=$((total_engine + t2 - t1))
  total_inside="$(awk -v a="$total_inside" -v b="$inside" 'BEGIN{print a + b}')"
done
awk -v b="$total_base" -v e="$total_engine" -v i="$total_inside" -v n="$runs" 'BEGIN{
  printf "wine start of a program doing nothing: %.0f ms\n", b / n;
  printf "engine run to its first frame and shutdown: %.0f ms (%.0f ms beyond wine'\''s own start)\n", e / n, (e - b) / n;
  printf "first frame after process creation (inside the process): %.1f ms\n", i / n }'
