#!/usr/bin/env bash
# Benchmark: time from process creation to the demo's title screen, the
# engine's first presented frame, under wine64, and how much of it is the
# engine's own start-up beyond wine's start of the program (the time until
# main() is reached). The demo game is built as a game maker builds it
# (games/demo/build.sh with qvpack.exe and qvcc.exe), so the start-up opens
# its pack and draws the title's pictures.
#   first_frame_bench.sh PROBE_EXE [RUNS]
set -euo pipefail
probe="$1"
runs="${2:-5}"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
wine="$root/scripts/wine-env.sh"
bin="$(cd "$(dirname "$probe")" && pwd)"
export QV_WINE_OWNER=bench
dir="$(mktemp -d)"
trap '"$wine" stop >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
"$wine" start >/dev/null
bash "$root/games/demo/build.sh" "$dir/game" "$wine run $bin/qvcc.exe" "$wine run $bin/qvpack.exe" >"$dir/build.log" 2>&1 ||
  { cat "$dir/build.log" >&2; exit 1; }
cp "$probe" "$bin"/*.DLL "$dir/game"/
exe="$dir/game/$(basename "$probe")"

sum_main=0
sum_frame=0
sum_shown=0
worst=0
for _ in $(seq 1 "$runs"); do
  out="$("$wine" run "$exe" 2>/dev/null | tr -d '\r')"
  main="$(sed -n 's/^main reached \([0-9.]*\) ms.*/\1/p' <<<"$out")"
  frame="$(sed -n 's/^first frame \([0-9.]*\) ms.*/\1/p' <<<"$out")"
  shown="$(sed -n 's/^first frame presented \([0-9.]*\) ms.*/\1/p' <<<"$out")"
  if [ -z "$main" ] || [ -z "$frame" ] || [ -z "$shown" ]; then
    echo "probe did not present its first frame: $out" >&2
    exit 1
  fi
  sum_main="$(awk -v a="$sum_main" -v b="$main" 'BEGIN{print a + b}')"
  sum_frame="$(awk -v a="$sum_frame" -v b="$frame" 'BEGIN{print a + b}')"
  sum_shown="$(awk -v a="$sum_shown" -v b="$shown" 'BEGIN{print a + b}')"
  worst="$(awk -v w="$worst" -v s="$shown" -v m="$main" 'BEGIN{d = s - m; print (d > w ? d : w)}')"
done
awk -v m="$sum_main" -v f="$sum_frame" -v s="$sum_shown" -v w="$worst" -v n="$runs" 'BEGIN{
  printf "wine start of the program (creation to main): %.1f ms\n", m / n;
  printf "creation to the first frame: %.1f ms\n", f / n;
  printf "creation to the title screen presented: %.1f ms\n", s / n;
  printf "engine start-up to the title screen beyond wine'\''s own start: %.1f ms (slowest of %d runs %.1f ms; goal under 300)\n", (s - m) / n, n, w }'
