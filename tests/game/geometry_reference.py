#!/usr/bin/env python3
"""Reference answers for the point and rectangle shape tests (Geometry_Builtins_test.cpp).

Every operation is rounded to single precision as the runner computes it: each product, sum,
difference, quotient and square root of two singles is exact or correctly rounded in double, so
rounding the double result once gives the single-precision result. Prints the table rows.
"""
import math
import struct


def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def dot(a, b):
    return f(f(a[0] * b[0]) + f(a[1] * b[1]))


def sub(a, b):
    return (f(a[0] - b[0]), f(a[1] - b[1]))


def in_triangle(p, a, b, c):
    e1, e2, q = sub(b, a), sub(c, a), sub(p, a)
    d11, d22, d12 = dot(e1, e1), dot(e2, e2), dot(e1, e2)
    p1, p2 = dot(q, e1), dot(q, e2)
    den = f(f(d11 * d22) - f(d12 * d12))
    if den == 0.0:
        return False  # 1/0 makes every comparison fail
    inv = f(1.0 / den)
    u = f(f(f(d11 * p2) - f(p1 * d12)) * inv)
    v = f(f(f(d22 * p1) - f(p2 * d12)) * inv)
    return u >= 0 and v >= 0 and f(u + v) < 1


def point_in_rectangle(px, py, x1, y1, x2, y2):
    return 1 if x1 <= px <= x2 and y1 <= py <= y2 else 0


def point_in_circle(px, py, cx, cy, r):
    dx, dy = f(px - cx), f(py - cy)
    return 1 if f(math.sqrt(f(f(dx * dx) + f(dy * dy)))) <= r else 0


def point_in_triangle(px, py, x1, y1, x2, y2, x3, y3):
    return 1 if in_triangle((px, py), (x1, y1), (x2, y2), (x3, y3)) else 0


def rectangle_in_rectangle(sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2):
    sx1, sx2 = min(sx1, sx2), max(sx1, sx2)
    sy1, sy2 = min(sy1, sy2), max(sy1, sy2)
    dx1, dx2 = min(dx1, dx2), max(dx1, dx2)
    dy1, dy2 = min(dy1, dy2), max(dy1, dy2)
    if dx1 <= sx1 and sx2 <= dx2 and dy1 <= sy1 and sy2 <= dy2:
        return 1
    if sx1 <= dx2 and dx1 <= sx2 and sy1 <= dy2 and dy1 <= sy2:
        return 2
    return 0


def rectangle_in_circle(sx1, sy1, sx2, sy2, cx, cy, r):
    rr = f(r * r)

    def within(x, y):
        dx, dy = f(x - cx), f(y - cy)
        return f(f(dx * dx) + f(dy * dy)) <= rr

    qx, qy = min(sx2, max(sx1, cx)), min(sy2, max(sy1, cy))
    if not within(qx, qy):
        return 0
    corners = [(sx1, sy1), (sx2, sy1), (sx2, sy2), (sx1, sy2)]
    return 1 if all(within(x, y) for x, y in corners) else 2


def rectangle_in_triangle(sx1, sy1, sx2, sy2, x1, y1, x2, y2, x3, y3):
    corners = [(sx1, sy1), (sx2, sy1), (sx2, sy2), (sx1, sy2)]
    tri = [(x1, y1), (x2, y2), (x3, y3)]
    inside = sum(1 for c in corners if in_triangle(c, *tri))
    if inside == 4:
        return 1
    if inside > 0:
        return 2
    axes = [(0.0, 1.0), (1.0, 0.0), (-f(y2 - y1), f(x2 - x1)), (-f(y3 - y2), f(x3 - x2)), (-f(y1 - y3), f(x1 - x3))]
    for axis in axes:
        r = [dot(axis, c) for c in corners]
        t = [dot(axis, v) for v in tri]
        if max(r) <= min(t) or min(r) >= max(t):
            return 0
    return 2


CASES = [
    ("point_in_rectangle", [5, 5, 0, 0, 10, 10]),
    ("point_in_rectangle", [10, 10, 0, 0, 10, 10]),
    ("point_in_rectangle", [5, 5, 10, 10, 0, 0]),
    ("point_in_rectangle", [10.001, 5, 0, 0, 10, 10]),
    ("point_in_circle", [3, 4, 0, 0, 5]),
    ("point_in_circle", [3, 4.0001, 0, 0, 5]),
    ("point_in_circle", [0.1, 0.2, 0, 0, 0.2236068]),
    ("point_in_circle", [0.1, 0.2, 0, 0, 0.22360681]),
    ("point_in_triangle", [2, 2, 0, 0, 10, 0, 0, 10]),
    ("point_in_triangle", [0, 0, 0, 0, 10, 0, 0, 10]),
    ("point_in_triangle", [5, 0, 0, 0, 10, 0, 0, 10]),
    ("point_in_triangle", [0, 5, 0, 0, 10, 0, 0, 10]),
    ("point_in_triangle", [5, 5, 0, 0, 10, 0, 0, 10]),
    ("point_in_triangle", [10, 0, 0, 0, 10, 0, 0, 10]),
    ("point_in_triangle", [6, 6, 0, 0, 10, 0, 0, 10]),
    ("point_in_triangle", [-1, 1, 0, 0, 10, 0, 0, 10]),
    ("point_in_triangle", [4, 5, 1, 1, 7, 2, 3, 9]),
    ("point_in_triangle", [5, 5.5, 1, 1, 7, 2, 3, 9]),
    ("point_in_triangle", [10, 5, 0, 0, 10, -10, 10, 10]),
    ("point_in_triangle", [10, 2, 0, 0, 10, -10, 10, 10]),
    ("point_in_triangle", [5, 5, 0, 0, 5, 5, 10, 10]),
    ("point_in_triangle", [0, 0, 0, 0, 0, 0, 0, 0]),
    ("rectangle_in_rectangle", [2, 2, 4, 4, 0, 0, 10, 10]),
    ("rectangle_in_rectangle", [4, 4, 2, 2, 10, 10, 0, 0]),
    ("rectangle_in_rectangle", [10, 0, 20, 10, 0, 0, 10, 10]),
    ("rectangle_in_rectangle", [11, 0, 20, 10, 0, 0, 10, 10]),
    ("rectangle_in_rectangle", [0, 0, 10, 10, 2, 2, 4, 4]),
    ("rectangle_in_circle", [-5, -5, 5, 5, 0, 0, 10]),
    ("rectangle_in_circle", [-8, -8, 8, 8, 0, 0, 10]),
    ("rectangle_in_circle", [10, 0, 20, 5, 0, 0, 10]),
    ("rectangle_in_circle", [8, 8, 20, 20, 0, 0, 10]),
    ("rectangle_in_circle", [5, 5, -5, -5, 0, 0, 10]),
    ("rectangle_in_circle", [20, 20, 8, 8, 0, 0, 10]),
    ("rectangle_in_triangle", [1, 1, 5, 5, 0, 0, 20, 0, 0, 20]),
    ("rectangle_in_triangle", [5, 5, 15, 15, 0, 0, 20, 0, 0, 20]),
    ("rectangle_in_triangle", [-5, -5, 30, 30, 0, 0, 20, 0, 0, 20]),
    ("rectangle_in_triangle", [10, 10, 15, 15, 0, 0, 20, 0, 0, 20]),
    ("rectangle_in_triangle", [11, 11, 14, 14, 0, 0, 20, 0, 0, 20]),
    ("rectangle_in_triangle", [9, 9, 14, 14, 0, 0, 20, 0, 0, 20]),
    ("rectangle_in_triangle", [10, 2, 15, 8, 0, 0, 10, 0, 10, 10]),
    ("rectangle_in_triangle", [30, 30, 40, 40, 0, 0, 20, 0, 0, 20]),
    ("rectangle_in_triangle", [4, 4, 6, 6, 0, 0, 10, 10, 20, 20]),
    ("rectangle_in_triangle", [0, -5, 10, 0, 0, 0, 20, 0, 0, 20]),
    ("rectangle_in_triangle", [-5, -5, 25, 0, 0, 0, 20, 0, 0, 20]),
    ("rectangle_in_triangle", [10, -20, 15, 20, 0, 0, 10, -10, 10, 10]),
]

FUNCS = {name: globals()[name] for name, _ in CASES}

if __name__ == "__main__":
    for name, args in CASES:
        singles = [f(a) for a in args]
        print('    {"%s", {%s}, %d},' % (name, ", ".join(repr(a) for a in args), FUNCS[name](*singles)))
