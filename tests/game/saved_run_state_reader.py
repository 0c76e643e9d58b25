#!/usr/bin/env python3
"""Reads the run-state block at the head of a saved game, written from the block's layout alone,
and prints each row as "<row> <value>". Usage: saved_run_state_reader.py FILE"""
import struct
import sys

ROWS = ["s32 version", "s32 game_id", "s32 room", "s32 pending", "s32 transition_kind", "s32 score",
        "s32 show_score", "s32 score_flag", "str caption_score", "s32 lives", "s32 show_lives",
        "str caption_lives", "f64 health", "s32 show_health", "str caption_health", "s32 cursor_sprite",
        "s32 frame", "s32 draw_events"]


def main(path):
    data = open(path, "rb").read()
    at = 0
    for row in ROWS:
        kind, name = row.split()
        if kind == "s32":
            (value,) = struct.unpack_from("<i", data, at)
            at += 4
        elif kind == "f64":
            (value,) = struct.unpack_from("<d", data, at)
            value = "%g" % value
            at += 8
        else:
            end = data.index(b"\0", at)
            value = repr(data[at:end].decode("utf-8"))
            at = end + 1
        print("%s %s" % (name, value))


if __name__ == "__main__":
    main(sys.argv[1])
