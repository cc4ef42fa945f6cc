#!/usr/bin/env python3
"""Prints a UTF-8 text as a C++ string literal of its Shift-JIS (code page
932) bytes, for the engine's built-in texts. Usage: sjis-literal.py TEXT..."""
import sys

def literal(text: str) -> str:
    out = []
    data = text.encode("cp932")
    for i, b in enumerate(data):
        c = chr(b)
        if b >= 0x80:
            nxt = chr(data[i + 1]) if i + 1 < len(data) else ""
            # A hex digit after an escape would join it; split the literal there.
            out.append('\\x%02X' % b + ('""' if nxt and nxt in "0123456789abcdefABCDEF" else ""))
        elif c == '"' or c == '\\':
            out.append('\\' + c)
        elif c == '\n':
            out.append('\\n')
        elif c == '\r':
            out.append('\\r')
        else:
            out.append(c)
    return '"' + "".join(out) + '"'

for arg in sys.argv[1:]:
    print(literal(arg.encode().decode('unicode_escape').encode('latin1').decode('utf-8')))
