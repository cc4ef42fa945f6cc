#!/usr/bin/env python3
"""The demo game (games/demo) played headless through its playthrough:
the run ends cleanly at the Quit step, each named shot shows what the scene
says there, the screen stands still wherever the game waits, the sound
holds the music and the chime where they belong, and the save point comes
back by Load both in the same run and in a new one.

    demo_play_test.py [--runner WORD]... WORK HEADLESS GAME

GAME is the built demo (games/demo/build.sh, the demo_game target).
"""
import math
import os
import shutil
import struct
import subprocess
import sys

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "games", "demo")
sys.path.insert(0, DEMO)
import headless_play  # noqa: E402
import make_images as art  # noqa: E402

RATE = 44100
SAMPLES_PER_FRAME = RATE // 60


def near(expected, tolerance=6):
    def check(p):
        return all(abs(a - b) <= tolerance for a, b in zip(p[:3], expected))
    check.__doc__ = "near %r" % (expected,)
    return check


def dark(p):
    """Dark text on a light answer box."""
    return sum(p[:3]) < 3 * 110


def light(p):
    """Light text on the dark message window."""
    return min(p[:3]) > 200


def over(fg, bg):
    """fg (RGBA) laid over an opaque bg with its own alpha."""
    return tuple(d + (((s - d) * (fg[3] + 1)) >> 8) for s, d in zip(fg[:3], bg))


def room(x, y):
    return near(art.room(x, y))


# (shot, x, y, predicate): known pixels of each named moment.
PIXELS = [
    # The title picture, its moon, and the white title text.
    ("title", 5, 5, near(art.title(5, 5))),
    ("title", 520, 90, near((250, 246, 220))),
    ("title", 320, 470, near((24, 20, 44))),
    # The room after the rule transition, no character yet.
    ("background", 10, 10, room(10, 10)),
    ("background", 300, 200, room(300, 200)),
    ("background", 500, 120, room(500, 120)),
    ("background", 320, 420, room(320, 420)),
    # Mio in the middle (x 220): her dress, face and hair.
    ("character", 320, 400, near((60, 110, 170), 20)),
    ("character", 320, 200, near(art.SKIN)),
    ("character", 320, 145, near(art.HAIR)),
    ("character", 480, 300, room(480, 300)),
    # The two answers, the first one highlighted.
    ("choice", 150, 200, near(over(art.ANSWER_CHOSEN, art.room(150, 200)))),
    ("choice", 150, 260, near(over(art.ANSWER_FILL, art.room(150, 260)))),
    # After the ending's rule: the ending picture.
    ("ending", 10, 10, near(art.ending(10, 10))),
    ("ending", 10, 470, near(art.ending(10, 470))),
]

# (shot, box, predicate, at least): regions that must hold text ink.
INK = [
    ("title", (150, 150, 500, 215), lambda p: p[:3] == (255, 255, 255), 1500),
    ("message", (44, 392, 600, 420), light, 300),
    ("message", (44, 424, 600, 452), light, 300),
    ("choice", (164, 194, 480, 226), dark, 150),
    ("choice", (164, 254, 480, 286), dark, 150),
    ("saved", (44, 392, 600, 420), light, 300),
    ("ending", (200, 160, 440, 230), lambda p: p[:3] == (255, 255, 255), 800),
]


def shot_failures(shots):
    """What the named shots (name -> RGB or RGBA PIL image) fail of the
    PIXELS and INK tables; shots missing from the dict are skipped. Other
    drivers of the demo (under wine) check their screenshots with it."""
    failures = []
    for shot, x, y, ok in PIXELS:
        if shot in shots:
            p = shots[shot].getpixel((x, y))
            if not ok(p):
                failures.append("%s (%d, %d) is %r, not %s" % (shot, x, y, p, ok.__doc__))
    for shot, (x0, y0, x1, y1), ok, least in INK:
        if shot in shots:
            im = shots[shot]
            count = sum(1 for y in range(y0, y1) for x in range(x0, x1) if ok(im.getpixel((x, y))))
            if count < least:
                failures.append("%s: %d text pixels in %r, want %d or more" % (shot, count, (x0, y0, x1, y1), least))
    return failures


def read_wav(path):
    """The left channel as floats in -1..1."""
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    samples = b""
    channels = 2
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"fmt ":
            channels = struct.unpack("<H", data[at + 10:at + 12])[0]
        elif kind == b"data":
            samples = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    values = struct.unpack("<%dh" % (len(samples) // 2), samples)
    return [v / 32768.0 for v in values[::channels]]


def span(sound, first_frame, last_frame):
    return sound[(first_frame - 1) * SAMPLES_PER_FRAME:last_frame * SAMPLES_PER_FRAME]


def peak(samples):
    return max((abs(v) for v in samples), default=0.0)


def tone(samples, freq):
    """The amplitude of one frequency in the samples (Goertzel)."""
    if not samples:
        return 0.0
    k = 2 * math.cos(2 * math.pi * freq / RATE)
    s1 = s2 = 0.0
    for v in samples:
        s1, s2 = v + k * s1 - s2, s1
    return math.sqrt(max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) * 2 / len(samples)


def step_frames(steps, kind, *args):
    return [f for f, k, a, _ in steps if k == kind and (not args or tuple(a[:len(args)]) == args)]


def main(argv):
    args = argv[1:]
    runner = []
    while args and args[0] == "--runner":
        runner.append(args[1])
        args = args[2:]
    work, headless, game = args
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    steps = headless_play.read_playthrough(os.path.join(DEMO, "playthrough.txt"))

    # The playthrough, with two more pictures of each waiting point: the
    # frame before the next input must equal the shot (nothing moves while
    # the game waits), and the frame before Load shows the scene after the
    # save point.
    inputs = [f for f, k, _, _ in steps if k != "shot"]
    extra = []
    for f, k, a, _ in steps:
        if k == "shot":
            later = [i for i in inputs if i > f]
            if later:
                extra.append("%d shot still_%s" % (later[0] - 1, a[0]))
    load = step_frames(steps, "menu", "2")[0]
    extra.append("%d shot before_load" % (load - 1))
    playthrough = os.path.join(work, "playthrough.txt")
    with open(os.path.join(DEMO, "playthrough.txt"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    lines += extra
    lines.sort(key=lambda l: int(l.split()[0]) if l.strip() and not l.startswith("#") else -1)
    with open(playthrough, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")

    out = os.path.join(work, "play")
    code, messages = headless_play.play(headless, game, out, playthrough, runner=runner, extra=["--log"])
    failures += messages
    if code != 0:
        failures.append("the playthrough ended with %d" % code)
        for m in failures:
            print("FAIL " + m)
        return 1
    log = open(os.path.join(out, "log.txt"), encoding="utf-8").read()
    quit_frame = step_frames(steps, "menu", "3")[-1]
    ended = [l for l in log.splitlines() if l.startswith("ended after")]
    if not ended or int(ended[-1].split()[2]) > quit_frame + 2:
        failures.append("the run did not end at the Quit step (frame %d): %s" % (quit_frame, ended))

    shots = {}
    for name in os.listdir(out):
        if name.endswith(".png"):
            shots[name[:-4]] = Image.open(os.path.join(out, name)).convert("RGBA")
    failures += shot_failures(shots)

    # Nothing moves while the game waits.
    for f, k, a, _ in steps:
        if k == "shot" and "still_" + a[0] in shots and shots["still_" + a[0]].tobytes() != shots[a[0]].tobytes():
            failures.append("the screen moved between the %s shot and the next input" % a[0])
    # The cross-fade ended on the second background, the character moved.
    if shots["background"].tobytes() == shots["character"].tobytes():
        failures.append("the character did not appear")
    # Load brings back the save point pixel for pixel, from a different screen.
    if shots["loaded"].tobytes() != shots["saved"].tobytes():
        failures.append("the loaded scene differs from the saved one")
    if shots["before_load"].tobytes() == shots["saved"].tobytes():
        failures.append("the scene did not move on after the save point")

    # The sound: silence on the title, the music from Start on, the chime at
    # the chosen answer, and silence once the ending's fade-out is over.
    sound = read_wav(os.path.join(out, "heard.wav"))
    start = step_frames(steps, "menu", "1")[0]
    chosen = [f for f, k, a, _ in steps if k == "key" and a[0].lower() in ("return", "enter") and f > start][-1]
    ending = step_frames(steps, "shot", "ending")[0]
    if peak(span(sound, 1, start - 1)) > 0.001:
        failures.append("the title is not silent")
    music = span(sound, start + 60, start + 240)
    rms = math.sqrt(sum(v * v for v in music) / max(1, len(music)))
    if rms < 0.02:
        failures.append("no music after Start (rms %.4f)" % rms)
    # The music is 8 seconds long: it goes on past its end, looped.
    looped = span(sound, start + 8 * 60 + 30, start + 8 * 60 + 150)
    if math.sqrt(sum(v * v for v in looped) / max(1, len(looped))) < 0.02:
        failures.append("the music did not loop past its 8 seconds")
    # The pads' C3 and E3 sound in the first chord of the loop.
    first_chord = span(sound, start + 10, start + 55)
    if tone(first_chord, 130.81) < 0.01 or tone(first_chord, 164.81) < 0.01:
        failures.append("the music's first chord is missing (C3 %.4f, E3 %.4f)" %
                        (tone(first_chord, 130.81), tone(first_chord, 164.81)))
    before, after = tone(span(sound, chosen - 12, chosen - 1), 2637), tone(span(sound, chosen + 2, chosen + 14), 2637)
    if after < 0.02 or after < 10 * before:
        failures.append("no chime after the answer (2637 Hz: %.4f before, %.4f after)" % (before, after))
    onset = next((f for f in range(chosen - 5, chosen + 10) if tone(span(sound, f, f), 2637) > 0.01), None)
    if onset is None or not chosen <= onset <= chosen + 3:
        failures.append("the chime starts at frame %r, not within 3 frames of the answer at %d" % (onset, chosen))
    if peak(span(sound, ending, quit_frame)) > 0.001:
        failures.append("sound after the music's fade-out (peak %.4f)" % peak(span(sound, ending, quit_frame)))

    # A new run loads the saved slot from the title: the answer comes back
    # from the file, not from the run's memory.
    fresh = os.path.join(work, "fresh")
    shutil.copytree(os.path.join(out, "game"), fresh)
    session = os.path.join(work, "fresh.txt")
    with open(session, "w") as f:
        f.write("20 menu 2\n60 menu 3\n")
    frames = os.path.join(work, "fresh-frames")
    os.makedirs(frames)
    r = subprocess.run([*runner, headless, "--game", fresh, "--virtual-clock", "--frames", "100", "--script",
                        session, "--dump-frames", "40", "--dump-dir", frames], capture_output=True, text=True)
    if r.returncode != 0:
        failures.append("the fresh load run exited with %d: %s" % (r.returncode, r.stderr.strip()))
    else:
        loaded = Image.open(os.path.join(frames, "frame_40.png")).convert("RGBA")
        if loaded.tobytes() != shots["saved"].tobytes():
            failures.append("Load from the title in a new run differs from the saved scene")

    # The answer by mouse: a click on an answer's box takes it. Played up to
    # the choice, the click on the second box gives the keys' saved scene,
    # a click on the first box another one.
    choice = step_frames(steps, "shot", "choice")[0]
    saved = step_frames(steps, "shot", "saved")[0]
    head = [l for l in lines if l.strip() and not l.startswith("#") and int(l.split()[0]) <= choice
            and l.split()[1] != "shot"]
    for (x, y), same in (((320, 270), True), ((320, 210), False)):
        mouse = os.path.join(work, "mouse.txt")
        with open(mouse, "w") as f:
            f.write("\n".join(head + ["%d click %d %d" % (choice + 10, x, y),
                                      "%d shot saved" % (saved - 20)]) + "\n")
        mout = os.path.join(work, "mouse")
        code, messages = headless_play.play(headless, game, mout, mouse, frames=saved, runner=runner)
        if code != 0 or messages:
            failures.append("the mouse run at (%d, %d) failed: %s" % (x, y, messages))
            continue
        got = Image.open(os.path.join(mout, "saved.png")).convert("RGBA")
        if (got.tobytes() == shots["saved"].tobytes()) != same:
            failures.append("a click at (%d, %d) %s the second answer" % (x, y, "did not take" if same else "took"))

    for m in failures:
        print("FAIL " + m)
    print("demo playthrough: %s" % ("failed" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
