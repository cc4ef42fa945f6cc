#!/usr/bin/env python3
"""The demo played by quvine.exe under wine with real X input against the
same playthrough played by the host's quvine-headless: every named moment's
screenshot of the window's client area equals the headless shot pixel for
pixel, each screenshot shows what the scene says there (the known pixels of
tests/e2e/demo_play_test.py), the engine ends with exit code 0 after Quit,
and what it played through DirectSound (captured by ALSA's file output)
holds silence on the title, the music, the chime, and the music's fade-out
to silence.

    demo_wine_test.py WORK BIN_DIR HOST_HEADLESS HOST_GAME

BIN_DIR holds the win64 quvine.exe and its DLLs; HOST_GAME is the host
build's demo folder (the demo_game target). Exits 77 (skipped) when the
host build has not made them.
"""
import array
import math
import os
import shutil
import struct
import subprocess
import sys

from PIL import Image

sys.dont_write_bytecode = True  # no __pycache__ in the source tree from the imports below
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "games", "demo"))
import demo_play_test  # noqa: E402  (its checks of known pixels)
import headless_play  # noqa: E402

WINDOW_S = 0.1  # the sound is looked at in windows of this length


def read_capture(path):
    """The left channel of the ALSA capture and its rate. wine's mixer
    writes 32-bit floats under a header that may say integers: samples that
    all read as finite floats within [-1, 1] are floats."""
    with open(path, "rb") as f:
        data = f.read()
    at, rate, channels, bits, samples = 12, 48000, 2, 16, b""
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"fmt ":
            channels, rate = struct.unpack("<HI", data[at + 10:at + 16])
            bits = struct.unpack("<H", data[at + 22:at + 24])[0]
        elif kind == b"data":
            samples = data[at + 8:]  # the size may be stale if the writer did not close the file
            break
        at += 8 + size + (size & 1)
    if bits == 32:
        floats = array.array("f")
        floats.frombytes(samples[:len(samples) // 4 * 4])
        if all(math.isfinite(v) and abs(v) <= 1.0 for v in floats[::997]):
            return list(floats[::channels]), rate
        ints = array.array("i")
        ints.frombytes(samples[:len(samples) // 4 * 4])
        return [v / 2147483648.0 for v in ints[::channels]], rate
    ints = array.array("h")
    ints.frombytes(samples[:len(samples) // 2 * 2])
    return [v / 32768.0 for v in ints[::channels]], rate


def tone(samples, freq, rate):
    """The amplitude of one frequency in the samples (Goertzel)."""
    k = 2 * math.cos(2 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for v in samples:
        s1, s2 = v + k * s1 - s2, s1
    return math.sqrt(max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) * 2 / max(1, len(samples))


def check_sound(path, failures):
    sound, rate = read_capture(path)
    n = int(rate * WINDOW_S)
    windows = [sound[i:i + n] for i in range(0, len(sound) - n + 1, n)]
    if not windows:
        failures.append("nothing was captured from the engine's sound")
        return
    rms = [math.sqrt(sum(v * v for v in w[::4]) / len(w[::4])) for w in windows]
    # The chime is two tones far above the music's notes, both at once.
    chime = [min(tone(w, 2637, rate), tone(w, 3520, rate)) for w in windows]
    silent = 0.0005
    on = next((i for i, r in enumerate(rms) if r > silent), None)
    if on is None:
        failures.append("the capture is silent (%d windows)" % len(rms))
        return
    off = max(i for i, r in enumerate(rms) if r > silent)
    music = sorted(rms[on:off + 1])
    level = music[len(music) // 2]
    at = max(range(len(chime)), key=chime.__getitem__)
    others = [c for i, c in enumerate(chime) if abs(i - at) > 5]
    print("sound: %d Hz, %.1f s; silent %.1f s, then sound for %.1f s at level %.3f; the chime at %.1f s "
          "(%.3f, elsewhere at most %.3f); silent for the last %.1f s"
          % (rate, len(rms) * WINDOW_S, on * WINDOW_S, (off - on + 1) * WINDOW_S, level, at * WINDOW_S,
             chime[at], max(others, default=0), (len(rms) - off - 1) * WINDOW_S))
    if on < 5:
        failures.append("sound from the start: the title should be silent (sound after %.1f s)" % (on * WINDOW_S))
    if off - on < 80 or level < 0.01:
        failures.append("no music: %.1f s of sound at level %.4f" % ((off - on + 1) * WINDOW_S, level))
    gaps = [i for i in range(on, off - 5) if max(rms[i:i + 5]) < silent]
    if gaps:
        failures.append("the music stops for half a second at %.1f s" % (gaps[0] * WINDOW_S))
    if chime[at] < 0.05 or chime[at] < 4 * max(others, default=0):
        failures.append("no chime: 2637 and 3520 Hz together reach %.4f, elsewhere %.4f"
                        % (chime[at], max(others, default=0)))
    elif not on + 20 < at < off - 20:
        failures.append("the chime at %.1f s is not inside the music (%.1f s to %.1f s)"
                        % (at * WINDOW_S, on * WINDOW_S, off * WINDOW_S))
    # A fade, not a cut: the music's last half second is far below its level.
    tail = rms[max(on, off - 4):off + 1]
    if max(tail) > level / 4:
        failures.append("the music ends at level %.4f of %.4f: no fade-out" % (max(tail), level))
    if len(rms) - off - 1 < 10:
        failures.append("no silence after the music's fade-out")


def main(argv):
    work, bin_dir, headless, host_game = argv[1:5]
    if not os.access(headless, os.X_OK) or not os.path.isfile(os.path.join(host_game, "demo.qpf")):
        print("host quvine-headless or the demo game missing (%s, %s): build the host preset first"
              % (headless, host_game))
        return 77
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []

    # The reference: the playthrough on the headless engine's virtual clock.
    reference = os.path.join(work, "headless")
    code = headless_play.main(["headless_play.py", headless, host_game, reference])
    if code != 0:
        print("FAIL the headless playthrough ended with %d" % code)
        return 1

    # The same game under wine, played with real input.
    game = os.path.join(work, "game")
    shutil.copytree(host_game, game)
    wine = os.path.join(work, "wine")
    run = subprocess.run(["bash", os.path.join(ROOT, "scripts", "demo-wine-run.sh"), game, bin_dir, wine])
    if run.returncode != 0:
        failures.append("the wine playthrough failed or did not end cleanly (%d)" % run.returncode)

    steps = headless_play.read_playthrough(os.path.join(ROOT, "games", "demo", "playthrough.txt"))
    names = [args[0] for _, kind, args, _ in steps if kind == "shot"]
    shots = {}
    for name in names:
        path = os.path.join(wine, "shots", name + ".png")
        if not os.path.isfile(path):
            failures.append("no wine shot %s" % name)
            continue
        shown = Image.open(path).convert("RGB")
        shots[name] = shown
        made = Image.open(os.path.join(reference, name + ".png")).convert("RGB")
        if shown.size != made.size:
            failures.append("%s: the client area is %dx%d, the game %dx%d" % (name, *shown.size, *made.size))
            continue
        wrong = [(i % made.size[0], i // made.size[0], a, b)
                 for i, (a, b) in enumerate(zip(shown.getdata(), made.getdata())) if a != b]
        if wrong:
            failures.append("%s: %d pixels differ from the headless shot, first %r" % (name, len(wrong), wrong[:3]))
        else:
            print("%s: equals the headless shot (%dx%d)" % (name, *made.size))

    # What the scene says, on the wine shots.
    failures += demo_play_test.shot_failures(shots)
    if "saved" in shots and "loaded" in shots and list(shots["saved"].getdata()) != list(shots["loaded"].getdata()):
        failures.append("Load did not bring back the saved moment")

    check_sound(os.path.join(wine, "heard.wav"), failures)

    for f in failures:
        print("FAIL " + f)
    print("demo under wine: %d shots, %d failures" % (len(shots), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
