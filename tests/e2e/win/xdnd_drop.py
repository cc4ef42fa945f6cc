#!/usr/bin/python3
"""Drops files onto the X window at a root position, as a file manager does:
the XDND protocol (version 5 at most) from a small unmapped source window, offering
the files as text/uri-list and answering the target's selection requests.

    xdnd_drop.py X Y PATH...

Prints "finished accepted=0|1" when the target ends the drop, and exits 0;
exits 1 when no XDND-aware window is at (X, Y) or the target stops answering.
Runs on $DISPLAY; needs python3-xlib.
"""
import sys
import time
from urllib.parse import quote

from Xlib import X, Xatom, display
from Xlib.protocol import event

TIMEOUT_S = 10.0


def aware_window_at(d, root, x, y, aware):
    """The top-level window under (x, y) that carries XdndAware, with the
    protocol version it announces; (None, 0) when there is none."""
    w = root.translate_coords(root, x, y).child
    if not w:
        return None, 0
    # A window without the property may still hold an aware child there.
    stack = [w]
    while stack:
        c = stack.pop()
        p = c.get_full_property(aware, X.AnyPropertyType)
        if p is not None and len(p.value):
            return c, int(p.value[0])
        stack.extend(c.query_tree().children)
    return None, 0


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    x, y = int(sys.argv[1]), int(sys.argv[2])
    uris = "".join("file://" + quote(p) + "\r\n" for p in sys.argv[3:]).encode()

    d = display.Display()
    root = d.screen().root
    atom = {n: d.intern_atom(n) for n in (
        "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop",
        "XdndFinished", "XdndLeave", "XdndSelection", "XdndActionCopy",
        "XdndTypeList", "text/uri-list")}
    target, version = aware_window_at(d, root, x, y, atom["XdndAware"])
    if target is None:
        print("no XDND-aware window at %d,%d" % (x, y), file=sys.stderr)
        return 1

    source = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent,
                                event_mask=X.PropertyChangeMask)
    source.change_property(atom["XdndTypeList"], Xatom.ATOM, 32, [atom["text/uri-list"]])
    source.set_selection_owner(atom["XdndSelection"], X.CurrentTime)
    d.flush()

    def send(kind, data):
        ev = event.ClientMessage(window=target, client_type=atom[kind],
                                 data=(32, [source.id] + data))
        target.send_event(ev, event_mask=0)
        d.flush()

    def answer_selection(ev):
        prop = ev.property or ev.target
        if ev.target == atom["text/uri-list"]:
            ev.requestor.change_property(prop, atom["text/uri-list"], 8, uris)
        else:
            prop = X.NONE
        notify = event.SelectionNotify(time=ev.time, requestor=ev.requestor,
                                       selection=ev.selection, target=ev.target,
                                       property=prop)
        ev.requestor.send_event(notify, event_mask=0)
        d.flush()

    def wait_for(kind):
        """Serves selection requests until the target's message `kind`."""
        end = time.monotonic() + TIMEOUT_S
        while time.monotonic() < end:
            while d.pending_events():
                ev = d.next_event()
                if ev.type == X.SelectionRequest:
                    answer_selection(ev)
                elif ev.type == X.ClientMessage and ev.client_type == atom[kind]:
                    return ev
            time.sleep(0.01)
        return None

    # The lower of the two versions; the target ignores a higher one.
    send("XdndEnter", [min(version, 5) << 24, atom["text/uri-list"], 0, 0])
    send("XdndPosition", [0, (x << 16) | y, X.CurrentTime, atom["XdndActionCopy"]])
    status = wait_for("XdndStatus")
    if status is None:
        print("no XdndStatus from the target", file=sys.stderr)
        return 1
    if not status.data[1][1] & 1:
        send("XdndLeave", [0, 0, 0, 0])
        print("finished accepted=0")
        return 0
    send("XdndDrop", [0, X.CurrentTime, 0, 0])
    finished = wait_for("XdndFinished")
    if finished is None:
        print("no XdndFinished from the target", file=sys.stderr)
        return 1
    print("finished accepted=%d" % (finished.data[1][1] & 1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
