#!/usr/bin/env python3
"""Plays the demo headless from its playthrough file and keeps the named
moments as pictures.

    headless_play.py [--runner WORD]... [--playthrough FILE] [--frames N] [--real-clock] HEADLESS GAME OUT

HEADLESS is quvine-headless, GAME the built game folder (games/demo/build.sh),
OUT the folder that receives NAME.png for every `FRAME shot NAME` step,
heard.wav (what a player heard), session.txt (the player script made from
the playthrough), log.txt (the engine's standard error) and game/, the copy
of GAME that was played (its save/ holds what the run saved).

--real-clock plays on the real clock instead of the virtual one (the steps
still happen at their frames) and keeps each frame's times in
frame_times.txt (quvine-headless --frame-times) instead of the shots, whose
writing would hold up their frames; a summary is printed. Exits with the
engine's exit code, or 1 when a step does not parse or a shot is missing.

The playthrough (games/demo/playthrough.txt by default), one step a line,
`#` starting a comment:

    FRAME shot NAME      the picture of frame FRAME is kept as NAME.png
    FRAME click X Y      a left click at X, Y of the client area
    FRAME key NAME       a key pressed and released (Return, space, Up, ...)
    FRAME menu ID        the menu bar's item with command id ID
    FRAME menu path A/B  the same, named by its captions

FRAME counts frames of the virtual clock, 60 a second, from 1. A click or
key goes down at FRAME and comes up two frames later; for a click the mouse
moves to X, Y a frame before.
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Key names as a Windows driver writes them, to the player script's names.
KEY_ALIASES = {"return": "enter", "esc": "escape", "prior": "page_up", "next": "page_down",
               "ctrl": "control", "back": "backspace"}
RELEASE_AFTER = 2


class StepError(Exception):
    pass


def read_playthrough(path):
    """The steps as (frame, kind, args, line number)."""
    steps = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) < 2 or not words[0].isdigit() or int(words[0]) < 1:
                raise StepError("%s:%d: a step is FRAME KIND ..." % (path, number))
            frame, kind, args = int(words[0]), words[1], words[2:]
            wanted = {"shot": 1, "click": 2, "key": 1}
            if kind == "menu":
                if not args or (args[0] == "path" and len(args) < 2) or (args[0] != "path" and len(args) != 1):
                    raise StepError("%s:%d: menu ID or menu path CAPTIONS" % (path, number))
            elif kind not in wanted or len(args) != wanted[kind]:
                raise StepError("%s:%d: unknown step or wrong number of values" % (path, number))
            if kind == "click" and not all(a.lstrip("-").isdigit() for a in args):
                raise StepError("%s:%d: click X Y takes two numbers" % (path, number))
            if steps and frame < steps[-1][0]:
                raise StepError("%s:%d: frames must not go back" % (path, number))
            steps.append((frame, kind, args, number))
    return steps


def session_lines(steps):
    """The player script's lines for the steps (shots need none)."""
    lines = []
    for frame, kind, args, _ in steps:
        if kind == "click":
            # The mouse arrives a frame before the button, as a hand moves to
            # the spot before it clicks.
            lines += ["%d mouse %s %s" % (max(1, frame - 1), args[0], args[1]),
                      "%d button down left" % frame,
                      "%d button up left" % (frame + RELEASE_AFTER)]
        elif kind == "key":
            key = KEY_ALIASES.get(args[0].lower(), args[0].lower())
            lines += ["%d key down %s" % (frame, key), "%d key up %s" % (frame + RELEASE_AFTER, key)]
        elif kind == "menu":
            lines.append("%d menu %s" % (frame, " ".join(args)))
    # The player script wants its events in frame order.
    return sorted(lines, key=lambda l: int(l.split()[0]))


def play(headless, game, out, playthrough, frames=None, runner=(), extra=(), real_clock=False):
    """Runs the game through the playthrough; returns (exit code, messages)."""
    steps = read_playthrough(playthrough)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    session = os.path.join(out, "session.txt")
    with open(session, "w", encoding="utf-8") as f:
        f.write("\n".join(session_lines(steps)) + "\n")
    # The run plays a copy, so its save folder starts empty and runs never
    # share one.
    played = os.path.join(out, "game")
    shutil.copytree(game, played, ignore=shutil.ignore_patterns("save"))
    # Writing a picture holds up its frame: a timed run keeps none.
    shots = [] if real_clock else [(frame, args[0]) for frame, kind, args, _ in steps if kind == "shot"]
    dumps = os.path.join(out, "frames")
    os.makedirs(dumps)
    last = steps[-1][0] if steps else 1
    clock = ["--frame-times", os.path.join(out, "frame_times.txt")] if real_clock else ["--virtual-clock"]
    cmd = [*runner, headless, "--game", played, *clock, "--script", session,
           "--frames", str(frames if frames is not None else last + 600),
           "--sound-out", os.path.join(out, "heard.wav"), *extra]
    if shots:
        cmd += ["--dump-frames", ",".join(str(f) for f, _ in shots), "--dump-dir", dumps]
    r = subprocess.run(cmd, capture_output=True, text=True)
    with open(os.path.join(out, "log.txt"), "w", encoding="utf-8") as f:
        f.write(r.stderr)
    messages = []
    for frame, name in shots:
        src = os.path.join(dumps, "frame_%d.png" % frame)
        if os.path.exists(src):
            shutil.copyfile(src, os.path.join(out, name + ".png"))
        else:
            messages.append("shot %s: frame %d was not drawn" % (name, frame))
    shutil.rmtree(dumps, ignore_errors=True)
    if r.returncode != 0:
        messages.append("quvine-headless exited with %d: %s" % (r.returncode, r.stderr.strip()[-2000:]))
    return (r.returncode or (1 if messages else 0)), messages


def frame_report(path):
    """A summary of a frame_times.txt: the work and processor time of the
    slowest frames after the first, and the frames that started more than
    a period late (a dropped frame at 60 a second)."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("#"):
                frame, work, cpu, interval = line.split()
                rows.append((int(frame), float(work), float(cpu), float(interval)))
    later = [r for r in rows if r[0] > 1]
    if not later:
        return "no frames after the first"
    work = max(later, key=lambda r: r[1])
    cpu = max(later, key=lambda r: r[2])
    late = [r for r in rows[:-1] if r[3] > 1.5 * 1000 / 60]
    first = rows[0]
    return ("%d frames; the first %.1f ms of work (%.1f ms processor); after it the slowest frame %d: "
            "%.1f ms of work, the most processor time frame %d: %.1f ms; %d intervals over 25 ms%s" %
            (len(rows), first[1], first[2], work[0], work[1], cpu[0], cpu[2], len(late),
             (" (frames %s)" % ", ".join("%d: %.1f ms" % (r[0], r[3]) for r in late[:12])) if late else ""))


def main(argv):
    args = argv[1:]
    runner, playthrough, frames, real_clock = [], os.path.join(HERE, "playthrough.txt"), None, False
    while args and args[0].startswith("--"):
        if args[0] == "--real-clock":
            real_clock = True
            args = args[1:]
            continue
        if args[0] == "--runner":
            runner.append(args[1])
        elif args[0] == "--playthrough":
            playthrough = args[1]
        elif args[0] == "--frames":
            frames = int(args[1])
        else:
            print(__doc__)
            return 2
        args = args[2:]
    if len(args) != 3:
        print(__doc__)
        return 2
    headless, game, out = args
    try:
        code, messages = play(headless, game, out, playthrough, frames, runner, real_clock=real_clock)
    except StepError as e:
        print("headless_play: %s" % e, file=sys.stderr)
        return 1
    for m in messages:
        print("headless_play: %s" % m, file=sys.stderr)
    if real_clock and os.path.exists(os.path.join(out, "frame_times.txt")):
        print(frame_report(os.path.join(out, "frame_times.txt")))
    if code == 0:
        print("%s in %s" % ("heard.wav and frame_times.txt" if real_clock else "shots and heard.wav", out))
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
