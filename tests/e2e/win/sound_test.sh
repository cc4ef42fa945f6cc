#!/usr/bin/env bash
# quvine.exe under wine plays through DirectSound into ALSA's file output,
# and the captured audio is checked: a 440 Hz tone starts, drops by its
# volume change to a sixteenth (-24 dB), fades to silence, a 880 Hz Ogg tone
# follows at twice the first one's frequency, and a pause silences it. The
# checks compare the segments with each other, so they hold whatever sample
# rate and sample format wine's mixer chose for the device.
#   sound_test.sh BIN_DIR WORK_DIR
set -uo pipefail
bin="$1"
work="$2"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
wine="$root/scripts/wine-env.sh"
rm -rf "$work"
mkdir -p "$work/home" "$work/project/scripts" "$work/game"
capture="$work/capture.raw"
printf 'pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n' "$capture" >"$work/home/.asoundrc"
sed 's/^title = .*/title = soundcheck/' "$root/games/hello/project.qvproj" >"$work/project/project.qvproj"
cat >"$work/project/scripts/main.orv" <<'EOF'
@SYSTEM_START
    WAIT ms=500
    SOUND name="a" file="low" play=1
    WAIT ms=1000
    SOUND name="a" volume=64
    WAIT ms=1000
    SOUND name="a" play=0 fade=300
    WAIT ms=800
    SOUND name="b" file="high" play=1
    WAIT ms=1000
    SOUND name="b" pause=1
    WAIT ms=800
    END
EOF
"$wine" run "$bin/qvcc.exe" build "$work/project" -o "$work/compiled" >/dev/null 2>&1
cp "$bin"/quvine.exe "$bin"/*.DLL "$work/game"/
cp -r "$work/compiled/qvbin" "$work/game"/
sox -n -r 44100 -c 2 -b 16 "$work/game/low.wav" synth 5 sine 440 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$work/high.wav" synth 5 sine 880 vol 0.5
oggenc -Q -o "$work/game/high.ogg" "$work/high.wav"

HOME="$work/home" timeout 120 "$wine" run "$work/game/quvine.exe" >/dev/null 2>&1
status=$?
echo "quvine.exe ended with $status; captured $(stat -c %s "$capture" 2>/dev/null || echo 0) bytes"
python3 - "$capture" <<'PY'
import math, struct, sys
raw = open(sys.argv[1], "rb").read()
# Float samples stay within [-1, 1]; otherwise read 16-bit integers.
n = len(raw) // 4
floats = struct.unpack("<%df" % n, raw[:4 * n])
if floats and all(math.isfinite(x) and abs(x) <= 1.0 for x in floats[:: max(1, n // 5000)]):
    left = floats[0::2]
else:
    ints = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])
    left = [x / 32768.0 for x in ints[0::2]]
win = 480
rms, zc = [], []
for i in range(0, len(left) - win, win):
    w = left[i:i + win]
    rms.append(math.sqrt(sum(x * x for x in w) / win))
    zc.append(sum(1 for a, b in zip(w, w[1:]) if a < 0 <= b))
top = max(rms) if rms else 0
assert top > 0.1, "nothing was heard (loudest window %.4f)" % top
def first(pred, start):
    return next(i for i in range(start, len(rms)) if pred(rms[i]))
def median(a):
    a = sorted(a)
    return a[len(a) // 2]
a_on = first(lambda r: r > top / 2, 0)
a_end = first(lambda r: r < top / 4, a_on)              # the volume change
loud = median(rms[a_on + 2:a_end - 2])
zc_a = sum(zc[a_on + 2:a_end - 2]) / max(a_end - a_on - 4, 1)
quiet_end = first(lambda r: r < loud / 100, a_end + 2)  # the fade reached silence
quiet = median(rms[a_end + 2:a_end + 2 + (quiet_end - a_end - 2) // 2])
b_on = first(lambda r: r > top / 2, quiet_end)
b_end = first(lambda r: r < loud / 100, b_on)           # the pause
zc_b = sum(zc[b_on + 2:b_end - 2]) / max(b_end - b_on - 4, 1)
ratio = quiet / loud
print("loud %.3f, after volume 64 %.4f (ratio %.4f), crossings %.2f then %.2f per window" % (loud, quiet, ratio, zc_a, zc_b))
# The tone's frequency at the common mixer rates: one of them gives 440 Hz.
assert any(abs(zc_a * rate / win - 440) < 10 for rate in (44100, 48000)), "the first tone is not 440 Hz"
assert 0.045 < ratio < 0.085, "volume 64 should be -24 dB (0.063), got %.4f" % ratio
assert 1.9 < zc_b / max(zc_a, 0.01) < 2.1, "the second tone should have twice the frequency"
assert max(rms[b_end + 1:] or [0]) < loud / 100, "the paused sound should stay silent"
PY
checks=$?
[ "$status" = 0 ] && [ "$checks" = 0 ]
