#!/usr/bin/env python3
"""The engine's BMP and GIF decoders against a second reader (Pillow).

Pillow writes BMP and GIF files of several kinds; each is decoded by the
engine's decoders through `qvimg to-png`, and by Pillow, and the two must
agree pixel for pixel once the engine's rule for fully transparent pixels
(colour 0x808080, alpha 0) is applied to Pillow's result. Then a small game
loads one BMP and one GIF into layers and `quvine-headless --dump-layer`
must write the same pixels.

Usage: image_compare.py [--runner WORD]... WORK QVCC QVIMG HEADLESS
(the runner words start each program, such as "qemu-i386 -L /").
"""
import os
import random
import shutil
import subprocess
import sys

from PIL import Image


def bmp32_alpha(path, size):
    """The fourth byte of each pixel of a 32-bit BMP (rows bottom up), which
    Pillow does not read as alpha."""
    data = open(path, "rb").read()
    offset = int.from_bytes(data[10:14], "little")
    w, h = size
    return [data[offset + ((h - 1 - y) * w + x) * 4 + 3] for y in range(h) for x in range(w)]


def expected(path):
    """Pillow's decode as RGBA, with the engine's transparent-pixel rule."""
    im = Image.open(path)
    im.load()
    rgba = im.convert("RGBA")
    pixels = list(rgba.getdata())
    if path.endswith(".bmp") and int.from_bytes(open(path, "rb").read()[28:30], "little") == 32:
        pixels = [p[:3] + (a,) for p, a in zip(pixels, bmp32_alpha(path, rgba.size))]
    return [(128, 128, 128, 0) if p[3] == 0 else p for p in pixels], rgba.size


def engine_png(png):
    im = Image.open(png)
    return list(im.convert("RGBA").getdata()), im.size


def pattern(w, h, seed):
    rnd = random.Random(seed)
    return [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), rnd.choice([0, 90, 255]))
            for _ in range(w * h)]


def make_images(folder):
    """Files to compare: name -> path."""
    out = {}

    def save(name, im, **kw):
        path = os.path.join(folder, name)
        im.save(path, **kw)
        out[name] = path

    rgba = Image.new("RGBA", (13, 7))
    rgba.putdata(pattern(13, 7, 1))
    save("rgb24-odd-width.bmp", rgba.convert("RGB"))
    save("rgba32.bmp", rgba)
    save("grey8.bmp", rgba.convert("L"))
    save("palette8.bmp", rgba.convert("RGB").convert("P", palette=Image.ADAPTIVE, colors=200))
    save("mono1.bmp", rgba.convert("1"))
    tall = Image.new("RGB", (1, 33))
    tall.putdata([(i * 7 % 256, i, 255 - i) for i in range(33)])
    save("one-column.bmp", tall)

    pal = rgba.convert("RGB").convert("P", palette=Image.ADAPTIVE, colors=64)
    save("plain.gif", pal)
    save("transparent.gif", pal, transparency=5)
    big = Image.new("RGB", (61, 40))
    big.putdata([((x * 5) % 256, (y * 9) % 256, (x * y) % 256) for y in range(40) for x in range(61)])
    bigp = big.convert("P", palette=Image.ADAPTIVE, colors=256)
    save("interlaced.gif", bigp, interlace=True, transparency=0)
    save("not-interlaced.gif", bigp, interlace=False)
    return out


def compare(name, got, want):
    (gp, gs), (wp, ws) = got, want
    if gs != ws:
        return "%s: size %s, Pillow %s" % (name, gs, ws)
    for i, (g, w) in enumerate(zip(gp, wp)):
        if g != w:
            return "%s: pixel (%d, %d) is %s, Pillow %s" % (name, i % gs[0], i // gs[0], g, w)
    return None


def main():
    args = sys.argv[1:]
    runner = []
    while args and args[0] == "--runner":
        runner.append(args[1])
        args = args[2:]
    work, qvcc, qvimg, headless = args[:4]
    qvcc, qvimg, headless = ([*runner, p] for p in (qvcc, qvimg, headless))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    images = make_images(work)
    failures = []
    for name, path in sorted(images.items()):
        png = path + ".png"
        r = subprocess.run([*qvimg, "to-png", path, png], capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("%s: qvimg failed: %s" % (name, r.stderr.strip()))
            continue
        problem = compare(name, engine_png(png), expected(path))
        if problem:
            failures.append(problem)

    # A game that loads two of them into layers, run headless and dumped.
    game = os.path.join(work, "game")
    os.makedirs(os.path.join(game, "scripts"))
    with open(os.path.join(game, "project.qvproj"), "w", encoding="utf-8") as f:
        f.write("title = layers\nwidth = 160\nheight = 120\nvisible = 1\nimage_order = png bmp gif\n"
                "sound_order = ogg wav\ndebug = 1\nsound = 0\nversion = 1\n")
    with open(os.path.join(game, "scripts", "main.orv"), "w", encoding="utf-8") as f:
        f.write('@SYSTEM_START\n    LAYER name="bmp" image="pic" order=1\n'
                '    LAYER name="gif" image="anim.gif" order=2\n    WAIT frames=1000\n    END\n')
    out = os.path.join(work, "built")
    r = subprocess.run([*qvcc, "build", game, "-o", out], capture_output=True, text=True)
    if r.returncode != 0:
        failures.append("qvcc build failed: " + r.stdout + r.stderr)
    else:
        shutil.copy(images["rgba32.bmp"], os.path.join(out, "pic.bmp"))
        shutil.copy(images["transparent.gif"], os.path.join(out, "anim.gif"))
        for layer, source in (("bmp", "rgba32.bmp"), ("gif", "transparent.gif")):
            dump = os.path.join(work, layer + "-dump.png")
            r = subprocess.run([*headless, "--game", out, "--frames", "3", "--virtual-clock",
                                "--dump-layer", layer, "--dump-to", dump], capture_output=True, text=True)
            if r.returncode != 0:
                failures.append("headless run for %s: exit %d %s" % (layer, r.returncode, r.stderr.strip()))
                continue
            problem = compare("dumped " + layer, engine_png(dump), expected(images[source]))
            if problem:
                failures.append(problem)

    # Refusals: a damaged file through qvimg, a missing layer to dump, every
    # QCG method back to the same pixels.
    bad = os.path.join(work, "bad.bmp")
    with open(bad, "wb") as f:
        f.write(b"BM" + bytes(60))
    r = subprocess.run([*qvimg, "to-png", bad, bad + ".png"], capture_output=True)
    if r.returncode != 1 or os.path.exists(bad + ".png"):
        failures.append("qvimg on a damaged BMP: exit %d" % r.returncode)
    if os.path.isdir(out):
        r = subprocess.run([*headless, "--game", out, "--frames", "2", "--virtual-clock",
                            "--dump-layer", "nothing", "--dump-to", os.path.join(work, "none.png")],
                           capture_output=True, text=True)
        if r.returncode != 3 or "no layer nothing" not in r.stderr:
            failures.append("dumping a missing layer: exit %d %s" % (r.returncode, r.stderr.strip()))
    source = images["transparent.gif"]
    for method in range(4):
        qcg = os.path.join(work, "m%d.qcg" % method)
        back = qcg + ".png"
        r1 = subprocess.run([*qvimg, "to-qcg", "--method", str(method), source, qcg], capture_output=True, text=True)
        r2 = subprocess.run([*qvimg, "to-png", qcg, back], capture_output=True, text=True)
        if r1.returncode or r2.returncode:
            failures.append("QCG method %d: %s %s" % (method, r1.stderr.strip(), r2.stderr.strip()))
            continue
        problem = compare("QCG method %d" % method, engine_png(back), expected(source))
        if problem:
            failures.append(problem)

    for f in failures:
        print("FAIL " + f)
    print("image comparison: %d files, %d failures" % (len(images) + 2, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
