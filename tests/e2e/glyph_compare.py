#!/usr/bin/env python3
"""Compares two glyph dumps of tests/e2e/glyph_dump.cpp: GDI's (under wine)
and the headless platform's (FreeType). Layout must agree exactly: the faces'
pitch classes, every character's advance and height. Pixels may differ,
since rasterisers hint and round differently: the mean absolute alpha
difference over all cells must stay below MEAN_LIMIT, and no cell may differ
by more than CELL_LIMIT on average. Wine draws with FreeType too, and its
cells came out identical to the headless ones (mean 0.00); a glyph placed a
row too low or too high gives cells of 20 to 75.
Usage: glyph_compare.py GDI.txt HEADLESS.txt"""
import sys

MEAN_LIMIT = 4.0    # of 255, over every pixel of every cell
CELL_LIMIT = 16.0   # of 255, per cell


def read(path):
    faces, glyphs, order = {}, {}, []
    with open(path, encoding="ascii") as f:
        lines = [l.rstrip("\r\n") for l in f]
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if not words:
            continue
        if words[0] == "face":
            faces[words[1]] = int(words[3])
        elif words[0] == "glyph":
            at = words.index("advance")
            key = " ".join(words[1:at])
            w, h = int(words[at + 1]), int(words[at + 2])
            rows = lines[i:i + max(h, 0)]
            i += max(h, 0)
            glyphs[key] = (w, h, [[int(r[2 * x:2 * x + 2], 16) for x in range(w)] for r in rows])
            order.append(key)
    return faces, glyphs, order


def main():
    gdi_faces, gdi, order = read(sys.argv[1])
    ft_faces, ft, _ = read(sys.argv[2])
    failures = []
    if gdi_faces != ft_faces:
        failures.append("pitch classes differ: GDI %s, headless %s" % (gdi_faces, ft_faces))
    total = count = 0
    worst = (0.0, "")
    for key in order:
        if key not in ft:
            failures.append("headless dump lacks " + key)
            continue
        gw, gh, ga = gdi[key]
        fw, fh, fa = ft[key]
        if (gw, gh) != (fw, fh):
            failures.append("%s: advance %dx%d under GDI, %dx%d headless" % (key, gw, gh, fw, fh))
            continue
        diff = sum(abs(a - b) for ra, rb in zip(ga, fa) for a, b in zip(ra, rb))
        n = max(gw * gh, 1)
        total += diff
        count += n
        if diff / n > worst[0]:
            worst = (diff / n, key)
        if diff / n > CELL_LIMIT:
            failures.append("%s: mean alpha difference %.1f over %d" % (key, diff / n, CELL_LIMIT))
    mean = total / max(count, 1)
    print("glyphs: %d, mean alpha difference %.2f (limit %.0f), worst cell %.1f (%s)"
          % (len(order), mean, MEAN_LIMIT, worst[0], worst[1]))
    if mean > MEAN_LIMIT:
        failures.append("mean alpha difference %.2f over %.0f" % (mean, MEAN_LIMIT))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
