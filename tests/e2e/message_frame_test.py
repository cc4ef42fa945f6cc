#!/usr/bin/env python3
"""The message game (games/message) run by quvine-headless: its story thread
collects a message with TEXT and TEXT_END, its window thread draws it with a
text style into the message layer through IMAGE_PROCESS, and the dumped
frame shows the line of text over the message window's colour.

    message_frame_test.py [--runner WORD]... WORK QVCC HEADLESS
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GAME = os.path.join(ROOT, "games", "message")
# The message layer: 600 x 80 at (20, 380), filled with 0x80102040, laid
# with its per-pixel alpha over window 0's cleared set: every byte becomes
# s * (sa + 1) >> 8.
LEFT, TOP, WIDTH, HEIGHT = 20, 380, 600, 80
WINDOW = (0x08, 0x10, 0x20, 0x40)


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
    built = os.path.join(work, "built")
    r = subprocess.run([*qvcc, "build", GAME, "-o", built], capture_output=True, text=True)
    if r.returncode != 0:
        print("FAIL qvcc build: " + r.stdout + r.stderr)
        return 1
    frames = os.path.join(work, "frames")
    os.makedirs(frames)
    r = subprocess.run([*headless, "--game", built, "--frames", "5", "--virtual-clock",
                        "--dump-frames", "4", "--dump-dir", frames], capture_output=True, text=True)
    if r.returncode != 0:
        print("FAIL headless run: exit %d %s" % (r.returncode, r.stderr.strip()))
        return 1
    im = Image.open(os.path.join(frames, "frame_4.png")).convert("RGBA")
    failures = []
    # Outside the message layer the set stays transparent black.
    for x, y in ((0, 0), (639, 479), (19, 400), (620, 400), (300, 379)):
        if im.getpixel((x, y)) != (0, 0, 0, 0):
            failures.append("(%d, %d) outside the window is %r" % (x, y, im.getpixel((x, y))))
    # The window's colour away from the text.
    for x, y in ((LEFT + 2, TOP + 2), (LEFT + WIDTH - 3, TOP + HEIGHT - 3), (LEFT + 590, TOP + 20)):
        if im.getpixel((x, y)) != WINDOW:
            failures.append("(%d, %d) in the window is %r, not its colour" % (x, y, im.getpixel((x, y))))
    # White ink on the text line: from the pen's start (8, 8) within the
    # style's box height, many pixels, left to right across the line.
    ink = [(x, y) for y in range(TOP, TOP + HEIGHT) for x in range(LEFT, LEFT + WIDTH)
           if im.getpixel((x, y))[:3] == (255, 255, 255)]
    if len(ink) < 500:
        failures.append("only %d white pixels of text" % len(ink))
    else:
        xs = [x - LEFT for x, _ in ink]
        ys = [y - TOP for _, y in ink]
        if min(xs) < 8 or min(ys) < 8 or max(ys) >= 8 + 28:
            failures.append("text outside its box: x %d..%d, y %d..%d" % (min(xs), max(xs), min(ys), max(ys)))
        if max(xs) < 8 + 19 * 12:
            failures.append("the line ends at x %d, too short for 21 characters" % max(xs))
    for f in failures:
        print("FAIL " + f)
    print("message frame: %s" % ("failed" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
