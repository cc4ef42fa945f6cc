#!/usr/bin/env bash
# The command lines of qvcc, qvpack and quvine-headless, as a table of runs:
# the invocations the build, the tests and the docs use (with the effect of
# each option checked), --help of every command, and the errors for a
# missing, malformed or unknown value, which must stop a program before it
# does anything.
#
#   cli_test.sh [--wine] [--runner WORD]... WORK QVCC QVPACK [HEADLESS [QVIMG]]
#
# --wine runs the programs (the win64 build's) through scripts/wine-env.sh;
# each --runner WORD adds a word to the command that runs them (an emulator
# such as "qemu-i386 -L /"). Without HEADLESS (or QVIMG) its cases are left out.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runner=()
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) runner+=("$root/scripts/wine-env.sh" run); shift ;;
    --runner) runner+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
work="$1"
declare -A prog=([qvcc]="$2" [qvpack]="$3" [headless]="${4:-}" [qvimg]="${5:-}")
rm -rf "$work"
mkdir -p "$work"
passed=0
failed=0
skipped=0

# check EXIT PATTERN PROGRAM ARGS...: the program's exit code, and its output
# (standard output and error) matched by the extended regular expression
# PATTERN, across lines ("." matches a line end too); a PATTERN starting with
# "!" must not match.
check() {
  local want="$1" pattern="$2" name="$3"
  shift 3
  if [ -z "${prog[$name]}" ]; then
    skipped=$((skipped + 1))
    return
  fi
  local out code ok=1
  out="$("${runner[@]}" "${prog[$name]}" "$@" 2>&1 </dev/null)"
  code=$?
  out="$(tr -d '\r' <<<"$out")"
  [ "$code" = "$want" ] || ok=0
  if [ -n "$pattern" ]; then
    if [ "${pattern:0:1}" = "!" ]; then
      grep -qzE -- "${pattern:1}" <<<"$out" && ok=0
    else
      grep -qzE -- "$pattern" <<<"$out" || ok=0
    fi
  fi
  if [ "$ok" = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL: %s %s\n  wanted exit %s and /%s/, got exit %s:\n%s\n' "$name" "$*" "$want" "$pattern" "$code" \
      "$(sed 's/^/  | /' <<<"$out" | head -n 20)"
  fi
}

# exists PATH [no]: a file a case must (or must not) have left behind.
exists() {
  local there=yes
  [ -e "$1" ] || there=no
  if [ "$there" = "${2:-yes}" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $1 should ${2:+not }exist"
  fi
}

hello="$root/games/hello"
demo="$root/games/demo"

# --- qvcc: the spellings in use, and the alias --out of -o.
check 0 '' qvcc check "$hello"
check 0 '' qvcc build "$hello" -o "$work/hello" --pack "$work/hello.qpf"
exists "$work/hello/qvbin/qvcfg.qbn"
exists "$work/hello.qpf"
check 0 '' qvcc build "$hello" --out "$work/hello-out"
exists "$work/hello-out/qvbin/qvcfg.qbn"
check 0 '' qvcc build --out="$work/demo" "$demo"
exists "$work/demo/qvbin/qvcfg.qbn"
# Help: every command, on standard output, exit 0.
check 0 'Usage: qvcc \[OPTIONS\] SUBCOMMAND' qvcc --help
check 0 'Usage: qvcc \[OPTIONS\] SUBCOMMAND' qvcc -h
check 0 'Usage: qvcc build .*PROJECT_DIR' qvcc build --help
check 0 '-o,--out OUT_DIR' qvcc build -h
check 0 'Usage: qvcc check .*PROJECT_DIR' qvcc check --help
check 0 'Usage: qvcc qv' qvcc qv --help
# Errors: usage errors end with 2 and nothing is written.
check 2 'Usage: qvcc' qvcc
check 2 "unknown command 'compile'" qvcc compile "$hello"
check 2 'unknown option -x' qvcc -x
check 2 '--out is required.*' qvcc build "$hello"
check 2 '--out needs a value' qvcc build "$hello" -o
check 2 '--pack needs a value' qvcc build "$hello" -o "$work/none" --pack
check 2 'not expected: --bogus' qvcc build "$hello" -o "$work/none" --bogus
check 2 "Run 'qvcc build --help'" qvcc build "$hello" -o "$work/none" --bogus
exists "$work/none" no
check 2 'PROJECT_DIR is required' qvcc check
check 2 'not expected: extra' qvcc check "$hello" extra

# --- qvpack: every command on the archive qvcc packed, each create option
# seen in what it writes.
check 0 '[[:space:]]9 entries' qvpack list "$work/hello.qpf"
check 0 '9 entries: 9 sound, 0 repairable, 0 damaged, 0 without repair data' qvpack verify "$work/hello.qpf"
check 0 '9 entries, 0 not extracted' qvpack extract "$work/hello.qpf" "$work/x"
exists "$work/x/qvbin/qvcfg.qbn"
check 0 '9 files \(0 compressed\)' qvpack create "$work/x" "$work/never.qpf" --level 9 --jobs 1 --compress never --no-repair
check 0 '9 entries: 9 sound, 0 repairable, 0 damaged, 9 without repair data' qvpack verify "$work/never.qpf"
check 0 '!yes' qvpack list "$work/never.qpf"
check 0 '9 files \([1-9] compressed\)' qvpack create "$work/x" "$work/always.qpf" --compress=always --level=1 --jobs=0
check 0 ' 0 without repair data' qvpack verify "$work/always.qpf"
check 0 '' qvpack create --jobs 2 "$work/x" "$work/plain.qpf"
exists "$work/plain.qpf"
check 0 'Usage: qvpack \[OPTIONS\] SUBCOMMAND' qvpack --help
check 0 '--compress MODE' qvpack create --help
check 0 'Usage: qvpack list .*ARCHIVE' qvpack list --help
check 0 'Usage: qvpack extract .*ARCHIVE FOLDER' qvpack extract -h
check 0 'Usage: qvpack verify .*ARCHIVE' qvpack verify --help
check 0 '--preview PICTURE.bmp' qvpack append --help
# Errors: usage errors end with 1 (verify's 2 means a damaged archive).
check 1 'Usage: qvpack' qvpack
check 1 "unknown command 'pack'" qvpack pack "$work/x" "$work/bad.qpf"
check 1 '--level: 0 is not from 1 to 9' qvpack create "$work/x" "$work/bad.qpf" --level 0
check 1 '--level: 10 is not from 1 to 9' qvpack create "$work/x" "$work/bad.qpf" --level 010
check 1 "--level: '5x' is not a whole number" qvpack create "$work/x" "$work/bad.qpf" --level 5x
check 1 '--level needs a value' qvpack create "$work/x" "$work/bad.qpf" --level
check 1 "--jobs: '-1' is not a whole number" qvpack create "$work/x" "$work/bad.qpf" --jobs -1
check 1 '--compress: fast not in \{auto,always,never\}' qvpack create "$work/x" "$work/bad.qpf" --compress fast
check 1 'not expected: --fast' qvpack create "$work/x" "$work/bad.qpf" --fast
check 1 "Run 'qvpack create --help'" qvpack create "$work/x" "$work/bad.qpf" --fast
exists "$work/bad.qpf" no
check 1 'ARCHIVE is required' qvpack create "$work/x"
check 1 'ARCHIVE is required' qvpack list
check 1 'not expected: more' qvpack verify "$work/hello.qpf" more
check 1 'FOLDER is required' qvpack extract "$work/hello.qpf"
check 1 'OUT_EXE is required' qvpack append engine.exe "$work/hello.qpf"
check 1 '--preview needs a value' qvpack append engine.exe "$work/hello.qpf" out.exe --preview

# --- quvine-headless: a scripted run with every option; what follows "--"
# belongs to the game, even when it looks like an option.
printf '# activate the window at frame 2\n2 activate\n' >"$work/session.txt"
check 0 'first frame after.*\[frame 2\] activate.*ended after 4 frames, exit code 0' headless --game "$work/demo" \
  --exe quvine.exe --frames 3 --virtual-clock --script "$work/session.txt" --log --first-frame-time -- --frames x
check 0 '!ended after' headless --game "$work/demo" --frames 2 --virtual-clock
# --frame-times: a line per composed frame, the slowest on standard error.
check 0 'slowest frame [0-9]+: [0-9.]+ ms of work; most processor time frame [0-9]+' headless --game "$work/demo" \
  --frames 3 --virtual-clock --frame-times "$work/times.txt"
if [ -n "${prog[headless]}" ]; then
  [ "$(grep -cE '^[0-9]+ [0-9.]+ [0-9.]+ [0-9.]+$' "$work/times.txt" 2>/dev/null)" = 3 ] && passed=$((passed + 1)) ||
    { failed=$((failed + 1)); echo "FAIL: --frame-times wrote $(cat "$work/times.txt" 2>&1)"; }
fi
check 0 'Usage: quvine-headless \[OPTIONS\]' headless --help
check 0 '-- GAME_ARGS' headless -h
check 2 '--frames needs a value' headless --game "$work/demo" --frames
check 2 "--frames: 'abc' is not a whole number" headless --game "$work/demo" --frames abc
check 2 "--frames: '-1' is not a whole number" headless --game "$work/demo" --frames -1
check 2 '--frames: 99999999999999999999 is too large' headless --game "$work/demo" --frames 99999999999999999999
check 2 '--game needs a value' headless --frames 1 --game
check 2 'not expected: --bogus' headless --game "$work/demo" --frames 1 --bogus
check 2 'not expected: stray' headless --game "$work/demo" --frames 1 stray
check 2 'game folder .* not found' headless --game "$work/no-such-game" --frames 1
printf '[HKEY_CURRENT_USER\\Software\\Game]\nPath=C:\\x\n' >"$work/registry.txt"
check 0 '!registry' headless --game "$work/demo" --frames 1 --virtual-clock --registry "$work/registry.txt"
printf 'Path=1\n' >"$work/bad-registry.txt"
check 2 'bad-registry.txt: line 1: a value before the first \[KEY\] line' headless --game "$work/demo" --frames 1 \
  --registry "$work/bad-registry.txt"
check 2 'no-registry.txt: cannot read the file' headless --game "$work/demo" --frames 1 --registry "$work/no-registry.txt"
printf 'type \xff\n' >"$work/bad-session.txt"
check 2 'bad-session.txt: line 1: a character with no Shift-JIS form' headless --game "$work/demo" --frames 1 \
  --script "$work/bad-session.txt"

# --sound-out: a game that starts a tone 100 ms into its run. What was heard
# is 44100 Hz 16-bit stereo from the start of frame 1: silence, then the
# tone at its level.
if [ -n "${prog[headless]}" ] && [ ${#runner[@]} = 0 ] && command -v sox >/dev/null; then
  mkdir -p "$work/tone/scripts"
  sed 's/^title = .*/title = tone/' "$hello/project.qvproj" >"$work/tone/project.qvproj"
  printf '@SYSTEM_START\n    WAIT ms=100\n    SOUND name="t" file="tone" play=1\n    WAIT frames=100000\n' \
    >"$work/tone/scripts/main.orv"
  check 0 '' qvcc build "$work/tone" -o "$work/tone-game"
  sox -n -r 44100 -c 1 -b 16 "$work/tone-game/tone.wav" synth 2 sine 440 vol 0.5
  check 0 '' headless --game "$work/tone-game" --frames 60 --virtual-clock --sound-out "$work/heard.wav"
  if python3 - "$work/heard.wav" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"RIFF" and data[8:16] == b"WAVEfmt "
tag, channels, rate, _, align, bits = struct.unpack("<HHIIHH", data[20:36])
assert (tag, channels, rate, align, bits) == (1, 2, 44100, 4, 16), (tag, channels, rate, align, bits)
left = struct.unpack("<%dh" % ((len(data) - 44) // 2), data[44:])[0::2]
def rms(a, b):
    part = left[a * 441 // 10:b * 441 // 10]
    return math.sqrt(sum(x * x for x in part) / max(len(part), 1))
onset = next(i for i, x in enumerate(left) if abs(x) > 2000) * 10 // 441
assert len(left) > 44100 * 9 // 10, len(left)
assert rms(0, 95) < 1, rms(0, 95)
assert 100 <= onset <= 170, onset
assert abs(rms(300, 900) - 11585) < 600, rms(300, 900)
PY
  then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: what --sound-out wrote"; fi
fi

# --- quvine-headless: player input from a session script reaches the game's
# counters. The game ends in the frame it sees all of it (events of frame N
# are seen in frame N), and the close box asks first.
mkdir -p "$work/input/scripts"
printf 'title = input\nwidth = 640\nheight = 480\nvisible = 1\n' >"$work/input/project.qvproj"
cat >"$work/input/scripts/main.orv" <<'ORV'
@SYSTEM_START
@poll
    IF $key.a == 2 && $press.a == 1 && $key.mouse_left == 1 && $sys.mouse_x == 100 && $sys.mouse_y == 50 && $sys.file_count == 2 && $sys.last_key == 65 && $sys.last_button == 1
        IF $sys.file_list[0] == "saves\\" && $sys.file_list[1] == "readme.txt"
            END
        END_IF
    END_IF
    WAIT frames=1
    GOTO @poll
ORV
check 0 '' qvcc build --out="$work/input-game" "$work/input"
printf '2 drop saves/ readme.txt\n3 key down a\n4 mouse 100 50\n4 button down left\n' >"$work/input.txt"
check 0 'ended after 4 frames' headless --game "$work/input-game" --frames 30 --virtual-clock --script "$work/input.txt" --log
printf '3 key down a\n4 key up a\n' >"$work/input-short.txt"
check 0 'ended after 31 frames' headless --game "$work/input-game" --frames 30 --virtual-clock --script "$work/input-short.txt" --log
printf 'answer no\nanswer yes\n3 closebox\n6 closebox\n' >"$work/closebox.txt"
check 0 'ended after 6 frames' headless --game "$work/input-game" --frames 30 \
  --virtual-clock --script "$work/closebox.txt" --log
check 2 'line 1: key needs down or up' headless --game "$work/input-game" --frames 1 --script <(echo '1 key a')

# --- qvimg: an image to QCG in every method, each read back (facts and
# PNG), the facts of any image, and the refusals.
# (Without QVIMG, as in the Windows builds, the section is left out.)
if [ -n "${prog[qvimg]}" ]; then
  png="$root/tests/fuzz/seeds/fuzz_decode_png/a.png"
  for m in 0 1 2 3; do
    check 0 '' qvimg to-qcg --method $m "$png" "$work/a$m.qcg"
    check 0 "a$m.qcg: QCG [0-9]+x[0-9]+, method $m .*part 1 .*part 2" qvimg info "$work/a$m.qcg"
    check 0 '' qvimg to-png "$work/a$m.qcg" "$work/a$m.png"
    exists "$work/a$m.png"
  done
  check 0 '' qvimg to-qcg "$root/tests/fuzz/seeds/fuzz_decode_bmp/a24.bmp" "$work/bmp.qcg"
  check 0 'method 1 \(zlib\)' qvimg info "$work/bmp.qcg"
  check 0 'a.jpg: [0-9]+x[0-9]+, opaque' qvimg info "$root/tests/fuzz/seeds/fuzz_decode_jpeg/a.jpg"
  check 0 'Usage: qvimg \[OPTIONS\] SUBCOMMAND' qvimg --help
  check 0 '--method N' qvimg to-qcg --help
  check 0 'Usage: qvimg to-png .*IN OUT' qvimg to-png -h
  check 0 'Usage: qvimg info .*FILE' qvimg info --help
  check 1 '--method: 4 is not from 0 to 3' qvimg to-qcg --method 4 "$png" "$work/never.qcg"
  check 1 "--method: 'x' is not a whole number" qvimg to-qcg --method x "$png" "$work/never.qcg"
  exists "$work/never.qcg" no
  check 1 'OUT is required' qvimg to-qcg "$png"
  check 1 "unknown command 'bogus'" qvimg bogus
  check 1 'cannot read .*no-such.png' qvimg info "$work/no-such.png"
  # A file that is not the image its name says: the engine's own text, one line.
  echo junk >"$work/junk.png"
  check 1 'junk.png: PNG [^[:cntrl:]]+[[:space:]]*$' qvimg to-qcg "$work/junk.png" "$work/junk.qcg"
  exists "$work/junk.qcg" no
  check 1 'cannot write' qvimg to-png "$png" "$work/no-such-folder/a.png"
fi

echo "command lines: $passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
