#!/usr/bin/env python3
"""Draws the demo's pictures as PNG files (8-bit RGB or RGBA) with nothing
but the standard library.

    make_images.py DIR     writes every picture of the demo into DIR

The colours the tests look for are named here (SKY_TOP, WALL, ...), so the
scene and its checks share one source.
"""
import math
import os
import struct
import sys
import zlib

W, H = 640, 480

# Title: a night sky over a dark hill.
TITLE_TOP, TITLE_BOTTOM = (18, 22, 64), (96, 52, 120)
# First background: a day sky over a meadow.
SKY_TOP, SKY_BOTTOM = (70, 130, 220), (190, 225, 250)
GRASS = (92, 170, 80)
# Second background: a room at dusk -- a warm wall, a window, a wooden floor.
WALL_TOP, WALL_BOTTOM = (236, 188, 150), (200, 140, 110)
FLOOR = (122, 78, 50)
WINDOW_FRAME = (250, 240, 220)
# The ending: a deep blue fading to black at the bottom.
END_TOP, END_BOTTOM = (30, 40, 90), (6, 6, 16)

# The character: 200 x 320, per-pixel alpha.
CHARA_W, CHARA_H = 200, 320
HAIR = (70, 44, 36)
SKIN = (252, 222, 196)
DRESS = (60, 110, 170)
EYES = (40, 30, 60)

# The message window: 600 x 120, translucent navy with a light border.
MSG_W, MSG_H = 600, 120
MSG_FILL = (16, 24, 56, 200)
MSG_BORDER = (210, 220, 255, 255)

# An answer box of the choice: 360 x 40, plain and chosen.
ANSWER_W, ANSWER_H = 360, 40
ANSWER_FILL = (240, 240, 250, 230)
ANSWER_CHOSEN = (255, 214, 120, 240)
ANSWER_BORDER = (60, 70, 120, 255)


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def write_png(path, w, h, rows, alpha):
    """rows: a list of h bytes objects of w * (4 if alpha else 3) bytes."""
    raw = b"".join(b"\0" + r for r in rows)
    chunks = []

    def chunk(kind, data):
        chunks.append(struct.pack(">I", len(data)) + kind + data +
                      struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0))
    chunk(b"IDAT", zlib.compress(raw, 9))
    chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + b"".join(chunks))


def picture(w, h, pixel, alpha=False):
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            p = pixel(x, y)
            row += bytes(p if alpha else p[:3])
        rows.append(bytes(row))
    return rows


def rounded_inside(x, y, w, h, r):
    """Whether (x, y) lies in a w x h rectangle with corners of radius r."""
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


# ---- backgrounds ------------------------------------------------------------------------------

STARS = [((x * 7919) % W, (x * 104729) % 300) for x in range(1, 90)]


def title(x, y):
    c = lerp(TITLE_TOP, TITLE_BOTTOM, y / (H - 1))
    # A moon with a soft rim.
    d = math.hypot(x - 520, y - 90)
    if d < 40:
        return (250, 246, 220)
    if d < 60:
        return lerp((250, 246, 220), c, (d - 40) / 20)
    for sx, sy in STARS:
        if abs(x - sx) + abs(y - sy) <= 1:
            return (255, 255, 240)
    hill = 380 + 30 * math.sin(x / 90.0)
    if y > hill:
        return (24, 20, 44)
    return c


def day(x, y):
    horizon = 330 + 18 * math.sin(x / 70.0) + 10 * math.sin(x / 23.0)
    if y > horizon:
        return lerp(GRASS, (60, 130, 60), (y - horizon) / (H - horizon + 1))
    c = lerp(SKY_TOP, SKY_BOTTOM, y / 330)
    # Two soft clouds.
    for cx, cy, rx, ry in ((160, 90, 90, 28), (450, 150, 110, 32)):
        e = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
        if e < 1:
            return lerp((255, 255, 255), c, e * e)
    return c


def room(x, y):
    if y >= 380:
        # Floor boards: stripes every 40 pixels, a darker seam.
        return (96, 60, 40) if (x + (y // 20) * 17) % 80 < 2 else lerp(FLOOR, (90, 56, 36), (y - 380) / 100)
    # The window: frame, then an evening sky with a sun.
    wx0, wy0, wx1, wy1 = 380, 60, 580, 260
    if wx0 <= x <= wx1 and wy0 <= y <= wy1:
        if x < wx0 + 8 or x > wx1 - 8 or y < wy0 + 8 or y > wy1 - 8 or abs(x - 480) < 4 or abs(y - 160) < 4:
            return WINDOW_FRAME
        if math.hypot(x - 520, y - 215) < 26:
            return (255, 200, 90)
        return lerp((120, 110, 190), (250, 150, 110), (y - wy0) / (wy1 - wy0))
    if 372 <= y < 380:
        return (160, 104, 72)  # skirting board
    return lerp(WALL_TOP, WALL_BOTTOM, y / 372)


def ending(x, y):
    return lerp(END_TOP, END_BOTTOM, y / (H - 1))


def rule(x, y):
    """The transition's rule: a diagonal sweep broken by soft circles, so
    the new picture opens from the top left in round patches."""
    base = 1.0 - (x / W * 0.6 + y / H * 0.4)
    ripple = 0.12 * math.sin(x / 23.0) * math.sin(y / 19.0)
    v = max(0.0, min(1.0, base + ripple))
    g = int(round(v * 255))
    return (g, g, g)


# ---- the character ----------------------------------------------------------------------------

def chara(x, y):
    cx = CHARA_W // 2
    clear = (0, 0, 0, 0)
    # Head with hair.
    hx, hy, hr = cx, 78, 46
    d = math.hypot(x - hx, y - hy)
    if d <= hr + 8 and y < hy + 6:
        # Hair: a cap over the top half, framing the face.
        inner = math.hypot((x - hx) / 40.0, (y - hy - 8) / 44.0)
        if inner > 1 or y < hy - 24:
            return HAIR + (255,)
    if d <= hr:
        # Eyes, cheeks and a smile.
        for ex in (cx - 16, cx + 16):
            if math.hypot(x - ex, y - 80) <= 5:
                return EYES + (255,)
            if math.hypot(x - ex, y - 95) <= 6:
                return (248, 180, 170, 255)
        if 95 <= y <= 103 and abs(x - cx) <= 10 and abs((102 - y) - ((x - cx) ** 2) / 18.0) <= 1.2:
            return (170, 70, 70, 255)
        return SKIN + (255,)
    # Hair hanging down beside the face.
    if hy <= y <= hy + 70 and (hx - hr - 8 <= x <= hx - hr + 6 or hx + hr - 6 <= x <= hx + hr + 8):
        return HAIR + (255,)
    # Neck.
    if 124 <= y < 140 and abs(x - cx) <= 12:
        return SKIN + (255,)
    # The dress: a trapezoid from the shoulders down, a white collar.
    if 136 <= y < CHARA_H:
        half = 38 + (y - 136) * 0.32
        if abs(x - cx) <= half:
            if y < 150 and abs(x - cx) <= 26:
                return (250, 250, 255, 255)
            shade = 1.0 - 0.25 * abs(x - cx) / half
            return tuple(int(c * shade) for c in DRESS) + (255,)
        # Arms.
        if y < 260 and half < abs(x - cx) <= half + 14:
            return SKIN + (255,) if y > 236 else lerp(DRESS, (40, 80, 130), 0.3) + (255,)
    return clear


# ---- window parts -----------------------------------------------------------------------------

def framed(w, h, fill, border, r):
    def px(x, y):
        if not rounded_inside(x, y, w, h, r):
            return (0, 0, 0, 0)
        if not rounded_inside(x - 3, y - 3, w - 6, h - 6, max(1, r - 3)) or x < 3 or y < 3:
            return border
        return fill
    return px


def marker(x, y):
    """The click marker: a small downward triangle."""
    if y < 12 and abs(2 * x - 17) <= (12 - y) * 17 // 12:
        return (255, 230, 150, 255)
    return (0, 0, 0, 0)


def write_images(folder):
    os.makedirs(folder, exist_ok=True)
    jobs = [
        ("title", W, H, title, False),
        ("bg_day", W, H, day, False),
        ("bg_room", W, H, room, False),
        ("ending", W, H, ending, False),
        ("rule", W, H, rule, False),
        ("chara", CHARA_W, CHARA_H, chara, True),
        ("msgwin", MSG_W, MSG_H, framed(MSG_W, MSG_H, MSG_FILL, MSG_BORDER, 14), True),
        ("answer", ANSWER_W, ANSWER_H, framed(ANSWER_W, ANSWER_H, ANSWER_FILL, ANSWER_BORDER, 10), True),
        ("answer_on", ANSWER_W, ANSWER_H, framed(ANSWER_W, ANSWER_H, ANSWER_CHOSEN, ANSWER_BORDER, 10), True),
        ("marker", 18, 12, marker, True),
    ]
    for name, w, h, f, alpha in jobs:
        write_png(os.path.join(folder, name + ".png"), w, h, picture(w, h, f, alpha), alpha)


if __name__ == "__main__":
    write_images(sys.argv[1])
