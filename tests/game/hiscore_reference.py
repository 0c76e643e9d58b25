#!/usr/bin/env python3
"""The "hiscore.dat" that High_Score_test.cpp expects, written from the file layout with struct:
"HISC", the total length, then ten entries of (name length, name, 0xF0 padding to 4 bytes, score).
Prints the file as hexadecimal."""
import struct

ENTRIES = [("alice", 300), ("bobcatss", 200), ("\u00e9", 150)] + [("<nobody>", 0)] * 7


def entry(name, score):
    raw = name.encode("utf-8")
    pad = (-len(raw)) % 4
    return struct.pack("<I", len(raw)) + raw + b"\xf0" * pad + struct.pack("<i", score)


body = b"".join(entry(n, s) for n, s in ENTRIES)
data = b"HISC" + struct.pack("<I", 8 + len(body)) + body
print(data.hex())
