#!/usr/bin/env python3
"""Writes the compose game's images (24-bit BMP) into a folder, and can
answer what each pixel of the composed picture must be.

    make_images.py DIR     writes bg.bmp, box.bmp and dot.bmp into DIR
"""
import struct
import sys

W, H = 320, 240
BOX = (64, 48)
DOT = (20, 12)
PANEL = (150, 100, 100, 60)  # x, y, width, height


def bg(x, y):
    return ((x * 255 // (W - 1)), (y * 255 // (H - 1)), ((x // 16 + y // 16) & 1) * 160 + 40)


def box(x, y):
    return (90 + x, 40, 200 - y * 2)


def dot(x, y):
    return (250, 250 - x * 5, 30 + y * 10)


def write_bmp(path, w, h, f):
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = f(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - w * 3)
        data += row
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + data)


def expected(x, y, box_x, box_y=30):
    """RGBA of window 0's composed picture at (x, y) with the box at box_x."""
    px, py, pw, ph = PANEL
    if px <= x < px + pw and py <= y < py + ph:
        dx, dy = x - px - 10, y - py - 10
        if 0 <= dx < DOT[0] and 0 <= dy < DOT[1]:
            return dot(dx, dy) + (255,)
        return (0, 0, 0, 0)  # the set's cleared area covers what lies behind
    r, g, b = bg(x, y)
    bx, by = x - box_x, y - box_y
    if 0 <= bx < BOX[0] and 0 <= by < BOX[1]:
        r2, g2, b2 = box(bx, by)
        r, g, b = min(255, r + r2), min(255, g + g2), min(255, b + b2)
    return (r, g, b, 255)


def write_images(folder):
    write_bmp(f"{folder}/bg.bmp", W, H, bg)
    write_bmp(f"{folder}/box.bmp", BOX[0], BOX[1], box)
    write_bmp(f"{folder}/dot.bmp", DOT[0], DOT[1], dot)


if __name__ == "__main__":
    write_images(sys.argv[1])
