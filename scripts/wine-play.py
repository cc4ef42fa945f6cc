#!/usr/bin/env python3
"""Plays a game's playthrough in a real window on an X display with real X
input (xdotool) and keeps the named moments as PNG screenshots.

    wine-play.py --title TITLE --client W H --shots DIR [--bar ID,ID,...]
                 [--still-ms 500] [--step-timeout 60] PLAYTHROUGH

The window is found by its title (xdotool search --name) on $DISPLAY. The
playthrough has one step a line, `#` starting a comment:

    FRAME shot NAME      the still screen is kept as DIR/NAME.png
    FRAME click X Y      a left click at X, Y of the client area
    FRAME key NAME       a key pressed and released (Return, Down, space, ...)
    FRAME menu ID        the menu bar's item with command id ID, clicked

FRAME is the frame of a headless run; here it is only the order. Before each
step the driver waits until the window's client area has not changed for
--still-ms milliseconds (successive xwd captures compared), so every step
happens at a point where the game waits for the player.

Wine draws a window's menu bar inside its X window, above the client area:
the client area is the bottom-right W x H of the capture, and a menu step
clicks the bar item found in the bar strip of the capture. --bar lists the
bar's command ids from left to right (the items are found as the runs of
text columns in the strip). Exit status: 0 done, 1 a step failed.
"""
import argparse
import os
import struct
import subprocess
import sys
import time
import zlib

# Key names of a playthrough to X key names (xdotool).
KEYS = {"return": "Return", "enter": "Return", "down": "Down", "up": "Up", "left": "Left", "right": "Right",
        "space": "space", "escape": "Escape", "esc": "Escape", "tab": "Tab", "backspace": "BackSpace",
        "page_up": "Prior", "page_down": "Next", "home": "Home", "end": "End"}
HOLD_S = 0.06  # a press is held this long: a few frames, as a player's is


def log(msg):
    print("wine-play: %s" % msg, flush=True)


def xdo(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True).stdout


class Capture:
    """One xwd capture of a window: width, height and 8-bit RGB rows."""

    def __init__(self, data):
        header = struct.unpack(">25I", data[:100])
        header_size, _, _, depth, width, height = header[:6]
        byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
        red, green, blue = header[14:17]
        ncolors = header[19]
        if bits_per_pixel != 32 or depth < 24:
            raise RuntimeError("xwd capture of %d bits a pixel (depth %d): only 32 is read" % (bits_per_pixel, depth))
        start = header_size + ncolors * 12
        self.width, self.height = width, height
        self.pixels = data[start:start + bytes_per_line * height]
        self.stride = bytes_per_line
        fmt = "<I" if byte_order == 0 else ">I"
        self.unpack = struct.Struct(fmt).unpack_from
        self.shifts = [(mask, (mask & -mask).bit_length() - 1) for mask in (red, green, blue)]

    def rgb(self, x0, y0, w, h):
        """The area's pixels as rows of RGB bytes."""
        rows = []
        for y in range(y0, y0 + h):
            row = bytearray()
            base = y * self.stride
            for x in range(x0, x0 + w):
                v = self.unpack(self.pixels, base + 4 * x)[0]
                row += bytes(((v & m) >> s) & 0xFF for m, s in self.shifts)
            rows.append(bytes(row))
        return rows


def capture(wid):
    data = subprocess.run(["xwd", "-id", str(wid), "-silent"], check=True, capture_output=True).stdout
    return data


def write_png(path, rows, width):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)


# The playthrough's reader is the headless player's, so both read one format.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "games", "demo"))
from headless_play import StepError, read_playthrough  # noqa: E402


def read_steps(path):
    """The steps as (line number, kind, args); a menu step names its id."""
    try:
        steps = read_playthrough(path)
    except StepError as e:
        raise SystemExit(str(e))
    for _, kind, args, number in steps:
        if kind == "menu" and (len(args) != 1 or not args[0].isdigit()):
            raise SystemExit("%s:%d: under wine a menu step is menu ID" % (path, number))
    return [(number, kind, args) for _, kind, args, number in steps]


class Window:
    def __init__(self, wid, client_w, client_h):
        self.wid, self.cw, self.ch = wid, client_w, client_h
        first = Capture(capture(wid))
        # Without a window manager the X window is the client area plus the
        # menu bar wine draws above it.
        self.ox, self.oy = first.width - client_w, first.height - client_h
        if self.ox < 0 or self.oy < 0:
            raise RuntimeError("the window is %dx%d, smaller than the client area %dx%d"
                               % (first.width, first.height, client_w, client_h))

    def client_bytes(self, data):
        """The capture's pixel bytes of the client area (for comparing captures)."""
        c = Capture(data)
        if (c.width, c.height) != (self.cw + self.ox, self.ch + self.oy):
            return b"size %dx%d" % (c.width, c.height)
        return b"".join(c.pixels[(self.oy + y) * c.stride + 4 * self.ox:(self.oy + y) * c.stride + 4 * (self.ox + self.cw)]
                        for y in range(self.ch))

    def wait_still(self, still_s, timeout_s):
        """Waits until the client area has not changed for still_s; returns the last capture."""
        start = time.monotonic()
        data = capture(self.wid)
        last, since = self.client_bytes(data), time.monotonic()
        while True:
            time.sleep(0.04)
            now_data = capture(self.wid)
            now = self.client_bytes(now_data)
            t = time.monotonic()
            if now != last:
                last, since = now, t
            elif t - since >= still_s:
                return now_data
            if t - start > timeout_s:
                raise RuntimeError("the screen did not stand still for %.1f s within %.0f s" % (still_s, timeout_s))

    def click(self, x, y):
        xdo("mousemove", "--window", self.wid, self.ox + x, self.oy + y)
        time.sleep(0.05)
        xdo("mousedown", 1)
        time.sleep(HOLD_S)
        xdo("mouseup", 1)

    def key(self, name):
        key = KEYS.get(name.lower(), name)
        xdo("windowfocus", self.wid)  # keys go to the window with the X input focus
        xdo("keydown", key)
        time.sleep(HOLD_S)
        xdo("keyup", key)

    def bar_items(self, data):
        """The x centres of the menu bar's items: runs of columns with text in the bar strip."""
        c = Capture(data)
        if self.oy < 8:
            raise RuntimeError("no menu bar above the client area")
        strip = c.rgb(0, 0, c.width, self.oy)
        background = strip[self.oy // 2][3 * (c.width - 1):3 * c.width]  # the bar's far right end is empty
        inked = [any(row[3 * x:3 * x + 3] != background and sum(row[3 * x:3 * x + 3]) < 3 * 128 for row in strip[2:-2])
                 for x in range(c.width)]
        runs, x = [], 0
        while x < c.width:
            if not inked[x]:
                x += 1
                continue
            begin = x
            gap = 0
            while x < c.width and gap < 8:  # letters of one caption stand closer than 8 pixels
                gap = 0 if inked[x] else gap + 1
                x += 1
            runs.append((begin + x - gap) // 2)
        return runs

    def menu(self, command, bar, data):
        if command not in bar:
            raise RuntimeError("menu id %s is not in the bar's ids %s" % (command, bar))
        items = self.bar_items(data)
        if len(items) != len(bar):
            raise RuntimeError("the bar shows %d items, %d expected" % (len(items), len(bar)))
        xdo("mousemove", "--window", self.wid, items[bar.index(command)], self.oy // 2)
        time.sleep(0.05)
        xdo("mousedown", 1)
        time.sleep(HOLD_S)
        xdo("mouseup", 1)
        # Out of the bar again, to where the game's own clicks go.
        time.sleep(0.05)
        xdo("mousemove", "--window", self.wid, self.ox + self.cw // 2, self.oy + self.ch // 2)


def find_window(title, timeout_s):
    end = time.monotonic() + timeout_s
    while time.monotonic() < end:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            return int(ids[0])
        time.sleep(0.1)
    raise RuntimeError("no window titled %r appeared in %.0f s" % (title, timeout_s))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--title", required=True)
    ap.add_argument("--client", nargs=2, type=int, required=True, metavar=("W", "H"))
    ap.add_argument("--shots", required=True)
    ap.add_argument("--bar", default="", help="the menu bar's command ids, left to right")
    ap.add_argument("--still-ms", type=int, default=500)
    ap.add_argument("--step-timeout", type=float, default=60)
    ap.add_argument("--window-timeout", type=float, default=60)
    ap.add_argument("playthrough")
    a = ap.parse_args()
    steps = read_steps(a.playthrough)
    bar = [b for b in a.bar.split(",") if b]
    os.makedirs(a.shots, exist_ok=True)
    try:
        wid = find_window(a.title, a.window_timeout)
        xdo("windowfocus", wid)
        win = Window(wid, *a.client)
        log("window 0x%x, client %dx%d at %d,%d of the X window" % (wid, win.cw, win.ch, win.ox, win.oy))
        t0 = time.monotonic()
        for number, kind, args in steps:
            data = win.wait_still(a.still_ms / 1000, a.step_timeout)
            if kind == "shot":
                c = Capture(data)
                write_png(os.path.join(a.shots, args[0] + ".png"), c.rgb(win.ox, win.oy, win.cw, win.ch), win.cw)
            elif kind == "click":
                win.click(int(args[0]), int(args[1]))
            elif kind == "key":
                win.key(args[0])
            else:
                win.menu(args[0], bar, data)
            log("%6.1f s  line %d: %s %s" % (time.monotonic() - t0, number, kind, " ".join(args)))
    except (RuntimeError, subprocess.CalledProcessError) as e:
        log("FAIL %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
