#!/usr/bin/env bash
# Installs what is needed, builds every configuration and runs every test:
# host unit tests, the same built 32-bit and run under qemu-i386, the same
# under AddressSanitizer and UBSan, the fuzz targets for a bounded time each,
# a short benchmark run, the Windows libraries, the win32 build, and the win64
# build with its tests under wine64.
#
# Environment: QV_FUZZ_SECONDS (default 20) per fuzz target;
# QV_SKIP_WINDOWS=1 leaves out the Windows builds (quick local runs).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
fuzz_seconds="${QV_FUZZ_SECONDS:-20}"
jobs="$(nproc 2>/dev/null || echo 2)"

step() { printf '\n==== %s (%s)\n' "$*" "$(date +%H:%M:%S)"; }

step "packages"
bash scripts/install-packages.sh

step "host build and tests"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
ctest --test-dir build/host --output-on-failure -j "$jobs"

step "host32 build and tests under qemu-i386"
# The shipped program is 32-bit: the same unit tests with 4-byte pointers
# and size_t, run through qemu-i386 (the build machines' kernel refuses
# 32-bit programs).
cmake --preset host32 >/dev/null
cmake --build --preset host32 -j "$jobs"
ctest --test-dir build/host32 --output-on-failure -j "$jobs"

step "sanitizer build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

step "fuzz targets, ${fuzz_seconds}s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
# The sound target starts from short sounds made here: each file behind two
# bytes that pick the input's shape (0: as it is) and a seek of 200 ms.
sound_seeds="build/fuzz/corpus/fuzz_sound_sources"
mkdir -p "$sound_seeds"
tmp="$(mktemp -d)"
sox -n -r 8000 -c 1 -b 16 "$tmp/t.wav" synth 0.05 sine 440
sox -n -r 11025 -c 2 -b 8 "$tmp/s.wav" synth 0.05 sine 440
oggenc -Q -o "$tmp/t.ogg" "$tmp/t.wav"
sox "$tmp/t.wav" -e ima-adpcm "$tmp/i.wav"
sox "$tmp/t.wav" -e ms-adpcm "$tmp/m.wav"
for f in t.wav s.wav t.ogg i.wav m.wav; do { printf '\000\005'; cat "$tmp/$f"; } >"$sound_seeds/seed-$f"; done
rm -rf "$tmp"
for target in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  echo "-- $name"
  (cd build/fuzz && "$root/$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
      -artifact_prefix="$root/build/fuzz/" "$root/$corpus" ${seeds:+"$root/$seeds"} 2>&1 | tail -n 2)
  # libFuzzer exits nonzero on a crash; pipefail carries it.
done

step "benchmarks (short run)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"
for b in build/bench/tests/bench/bench_*; do
  [ -x "$b" ] && "$b" --benchmark_min_time=0.05
done

if [ "${QV_SKIP_WINDOWS:-0}" = 1 ]; then
  step "Windows builds skipped (QV_SKIP_WINDOWS=1)"
  exit 0
fi

step "Windows libraries"
bash scripts/build-windows-deps.sh i686
bash scripts/build-windows-deps.sh x86_64

step "win32 build"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

step "win64 build and tests under wine64"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
ctest --test-dir build/win64 --output-on-failure

step "start-up benchmark under wine64"
cmake --build --preset win64 --target bench_first_frame_wine

step "all tests passed"
