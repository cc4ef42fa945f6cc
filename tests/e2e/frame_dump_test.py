#!/usr/bin/env python3
"""quvine-headless --dump-frames on the compose game (games/compose): the
composed picture of window 0 at a frame before and a frame after the box
moves, pixel for pixel against what the layers must give (an opaque
background, a box in add mode, a layer set whose cleared area covers what
lies behind it), and the refusals of the option.

    frame_dump_test.py [--runner WORD]... WORK QVCC HEADLESS
"""
import importlib.util
import os
import shutil
import subprocess
import sys

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GAME = os.path.join(ROOT, "games", "compose")


def load_game_images():
    spec = importlib.util.spec_from_file_location("make_images", os.path.join(GAME, "make_images.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main(argv):
    args = argv[1:]
    runner = []
    while args and args[0] == "--runner":
        runner.append(args[1])
        args = args[2:]
    work, qvcc, headless = args[:3]
    qvcc, headless = [*runner, qvcc], [*runner, headless]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    images = load_game_images()
    failures = []

    built = os.path.join(work, "built")
    r = subprocess.run([*qvcc, "build", GAME, "-o", built], capture_output=True, text=True)
    if r.returncode != 0:
        print("FAIL qvcc build: " + r.stdout + r.stderr)
        return 1
    images.write_images(built)

    frames = os.path.join(work, "frames")
    os.makedirs(frames)
    r = subprocess.run([*headless, "--game", built, "--frames", "25", "--virtual-clock",
                        "--dump-frames", "2,20", "--dump-dir", frames], capture_output=True, text=True)
    if r.returncode != 0:
        failures.append("headless run: exit %d %s" % (r.returncode, r.stderr.strip()))
    for frame, box_x in ((2, 40), (20, 60)):
        path = os.path.join(frames, "frame_%d.png" % frame)
        if not os.path.exists(path):
            failures.append("frame %d not written" % frame)
            continue
        im = Image.open(path)
        if im.mode != "RGBA" or im.size != (images.W, images.H):
            failures.append("frame %d: %s %s" % (frame, im.mode, im.size))
            continue
        px = im.load()
        wrong = [(x, y, px[x, y], images.expected(x, y, box_x))
                 for y in range(images.H) for x in range(images.W) if px[x, y] != images.expected(x, y, box_x)]
        if wrong:
            failures.append("frame %d: %d pixels differ, first %s" % (frame, len(wrong), wrong[:3]))

    # A frame the run never reaches, and lists that are not frame numbers.
    r = subprocess.run([*headless, "--game", built, "--frames", "3", "--virtual-clock",
                        "--dump-frames", "2,50", "--dump-dir", frames], capture_output=True, text=True)
    if r.returncode != 3 or "frame 50 was not composed" not in r.stderr:
        failures.append("a frame after the end: exit %d %s" % (r.returncode, r.stderr.strip()))
    for bad in ("0", "1,,2", "x", "-3"):
        r = subprocess.run([*headless, "--game", built, "--frames", "3", "--dump-frames", bad, "--dump-dir", frames],
                           capture_output=True, text=True)
        if r.returncode != 2:
            failures.append("--dump-frames %s: exit %d" % (bad, r.returncode))

    for f in failures:
        print("FAIL " + f)
    print("frame dumps: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
