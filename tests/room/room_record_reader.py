#!/usr/bin/env python3
"""Reads one room record of a saved game, written from the record's layout alone, and prints what
it found one line at a time. Usage: room_record_reader.py FILE"""
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        (value,) = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return value

    def i32(self):
        return self.take("i")

    def u32(self):
        return self.take("I")

    def f32(self):
        return self.take("f")

    def f64(self):
        return self.take("d")

    def text(self):
        end = self.data.index(b"\0", self.at)
        value = self.data[self.at:end].decode("utf-8")
        self.at = end + 1
        return "<none>" if value == "\x04" else value


def num(f):
    return ("%g" % f)


def value(r, depth=0):
    kind = r.u32() & 0xFFFFFF
    if kind in (0, 13):
        return num(r.f64())
    if kind == 1:
        return repr(r.text())
    if kind == 2:
        return "[" + ",".join(value(r, depth + 1) for _ in range(r.i32())) + "]"
    if kind in (3, 10, 15):
        return str(r.take("q"))
    if kind == 7:
        return str(r.i32())
    return "undefined"


def instance(r):
    iid, flags, obj, sprite = r.i32(), r.u32(), r.i32(), r.i32()
    image = [r.f32() for _ in range(6)]
    r.u32()  # blend
    r.i32()  # mask
    depth = r.f32()
    motion = [r.f32() for _ in range(13)]
    [r.f32() for _ in range(4)]  # box
    r.i32()  # persistent
    alarms = [r.i32() for _ in range(12)]
    if r.i32() == 1:
        r.i32(); [r.f32() for _ in range(5)]; r.i32(); r.f32(); r.f32(); r.i32(); [r.f32() for _ in range(3)]
    layer = r.i32()
    variables = []
    for _ in range(r.i32()):
        vid = r.i32()
        variables.append("%d=%s" % (vid, value(r)))
    print("instance %d flags %#x object %d x %s y %s depth %s alarm0 %d vars %s" % (
        iid, flags, obj, num(motion[0]), num(motion[1]), num(depth), alarms[0], " ".join(variables)))


def layer(r):
    lid, name, depth = r.i32(), r.text(), r.i32()
    offsets = [r.f32() for _ in range(4)]
    visible, dynamic = r.i32(), r.i32()
    begin, end, effect, shader = r.i32(), r.i32(), r.i32(), r.i32()
    print("layer %d %s depth %d x %s visible %d dynamic %d scripts %d %d effect %d shader %d" % (
        lid, name, depth, num(offsets[0]), visible, dynamic, begin, end, effect, shader))
    for _ in range(r.i32()):
        vals = [r.i32(), r.i32(), r.i32(), r.i32(), r.i32(), r.f32(), r.f32(), r.i32(), r.i32(),
                r.f32(), r.f32(), r.f32(), r.i32()]
        print(" background sprite %d blend %#x alpha %s" % (vals[2], vals[8] & 0xFFFFFFFF, num(vals[9])))
    for _ in range(r.i32()):
        tileset, tname, x, y, w, h, frame = r.i32(), r.text(), r.f32(), r.f32(), r.i32(), r.i32(), r.f32()
        words = [r.u32() for _ in range(w * h)]
        mask = r.u32()
        print(" tilemap %d %s %dx%d frame %s words %s mask %#x" % (
            tileset, tname, w, h, num(frame), ",".join("%#x" % word for word in words), mask))
    for _ in range(r.i32()):
        sprite = r.i32(); r.f32(); r.i32(); r.f32(); r.f32(); r.f32()
        blend = r.u32(); r.f32()
        x, y = r.f32(), r.f32()
        print(" sprite %d blend %#x x %s y %s" % (sprite, blend, num(x), num(y)))
    for _ in range(r.i32()):
        visible, sprite, x, y = r.i32(), r.i32(), r.f32(), r.f32()
        r.i32(); r.i32(); r.f32(); r.f32(); r.f32()
        blend = r.u32()
        r.f32(); r.i32(); r.i32()
        print(" tile %d visible %d x %s blend %#x" % (sprite, visible, num(x), blend))


def room(r):
    print("caption %s" % r.text())
    print("size %d %d speed %d" % (r.i32(), r.i32(), r.i32()))
    print("persistent %d colour %#x show %d" % (r.i32(), r.u32(), r.i32()))
    print("creation %s" % r.text())
    for i in range(8):
        b = [r.i32(), r.i32(), r.i32(), r.f32(), r.f32(), r.i32(), r.i32(), r.f32(), r.f32(), r.f32(),
             r.f32(), r.i32(), r.f32()]
        if b[0]:
            print("background %d index %d x %s hspeed %s alpha %s" % (i, b[2], num(b[3]), num(b[7]), num(b[12])))
    print("views enabled %d" % r.i32())
    for i in range(8):
        v = [r.i32() for _ in range(9)] + [r.f32()] + [r.i32() for _ in range(7)]
        if v[0]:
            print("view %d %d %d %d %d port %d %d %d %d angle %s camera %d" % tuple([i] + v[1:9] + [num(v[9]), v[16]]))
    for _ in range(r.i32()):
        t = [r.f32(), r.f32()] + [r.i32() for _ in range(5)] + [r.f32(), r.i32(), r.f32(), r.f32(), r.i32(),
                                                                  r.f32(), r.i32()]
        print("legacy tile %d at %s %s depth %s visible %d" % (t[8], num(t[0]), num(t[1]), num(t[7]), t[13]))
    for _ in range(r.i32()):
        layer(r)
    print("active")
    for _ in range(r.i32()):
        instance(r)
    print("deactivated")
    for _ in range(r.i32()):
        instance(r)
    print("left %d" % (len(r.data) - r.at))


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        room(Reader(f.read()))
