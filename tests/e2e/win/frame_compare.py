#!/usr/bin/env python3
"""Compares a window's client area in a screenshot (binary PPM, 8 or 16
bits a channel) with a PNG frame dump, colour for colour (the dump's alpha
is not on the screen).

    frame_compare.py SCREEN.ppm X Y WIDTH HEIGHT FRAME.png
"""
import sys

from PIL import Image


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] not in (b"255", b"65535"):
        raise SystemExit("not a binary PPM of 8 or 16 bits: %r" % fields)
    samples = data[pos:]
    if fields[3] == b"65535":
        # xwdtopnm widens 8-bit channels by 257: the high byte is the colour.
        samples = samples[0::2]
    return int(fields[1]), int(fields[2]), samples


def main(argv):
    screen, x0, y0, w, h, frame = argv[1], *map(int, argv[2:6]), argv[6]
    sw, sh, pixels = read_ppm(screen)
    dump = Image.open(frame).convert("RGBA")
    if (w, h) != dump.size:
        print("FAIL client area %dx%d, frame %dx%d" % (w, h, *dump.size))
        return 1
    if x0 < 0 or y0 < 0 or x0 + w > sw or y0 + h > sh:
        print("FAIL client area %dx%d at %d,%d outside the %dx%d screen" % (w, h, x0, y0, sw, sh))
        return 1
    px = dump.load()
    wrong = []
    for y in range(h):
        row = (y0 + y) * sw * 3
        for x in range(w):
            at = row + (x0 + x) * 3
            shown = tuple(pixels[at:at + 3])
            if shown != px[x, y][:3]:
                wrong.append((x, y, shown, px[x, y][:3]))
    if wrong:
        print("FAIL %d of %d pixels differ, first %s" % (len(wrong), w * h, wrong[:4]))
        return 1
    print("screen equals the frame dump: %dx%d pixels" % (w, h))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
