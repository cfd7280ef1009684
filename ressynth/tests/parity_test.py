#!/usr/bin/env python3
"""Resolution synthesis written a second time, from its description rather
than from the library's code, and compared sample for sample with the library
(through ressynth_parity_driver) on random images, with random tables and with
the built-in ones.

Single-precision steps are rounded with struct after each operation. Python
computes in double first, which gives the correctly rounded single result for
+, - and * (double carries more than twice the bits of single plus two).

usage: parity_test.py PATH_TO_ressynth_parity_driver
"""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile

CLASSES, FEATURES, TAPS, OUTPUTS = 96, 8, 25, 4
THRESHOLDS = (25, 13, 68)
NEIGHBOURS = ((-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1))
RANGES = {"centre": (-3.11, 2.94), "bias": (-46.1, 45.4), "mean": (50.1, 171.2), "coef": (-0.81, 1.40)}

_F32 = struct.Struct("<f")


def f32(x):
    return _F32.unpack(_F32.pack(x))[0]


class Tables:
    def __init__(self, centres, bias, means, coefs):
        self.centres = centres  # [class][feature]
        self.bias = bias  # [class][output]
        self.means = means  # [class][tap]
        self.coefs = coefs  # [class][tap][output]

    def pack(self):
        floats = [v for c in self.centres for v in c]
        for k in range(CLASSES):
            floats += self.bias[k] + self.means[k]
        floats += [v for k in range(CLASSES) for tap in self.coefs[k] for v in tap]
        return struct.pack("<%df" % len(floats), *floats)

    @staticmethod
    def unpack(data):
        floats = list(struct.unpack("<%df" % (len(data) // 4), data))
        centres = [floats[k * FEATURES:(k + 1) * FEATURES] for k in range(CLASSES)]
        at = CLASSES * FEATURES
        bias, means = [], []
        for k in range(CLASSES):
            row = floats[at + k * 29: at + (k + 1) * 29]
            bias.append(row[:4])
            means.append(row[4:])
        at += CLASSES * 29
        coefs = [[floats[at + (k * TAPS + t) * 4: at + (k * TAPS + t + 1) * 4] for t in range(TAPS)] for k in range(CLASSES)]
        return Tables(centres, bias, means, coefs)


TABLE_BYTES = 4 * CLASSES * (FEATURES + 29 + TAPS * OUTPUTS)


class Stats:
    def __init__(self):
        self.counts = {}

    def add(self, what, n=1):
        self.counts[what] = self.counts.get(what, 0) + n


def clamp(x):
    return 0 if x < 0 else 255 if x > 255 else x


def features(planes, r, c):
    def luma(dr, dc):
        return (32 * planes[2][r + dr][c + dc] + 64 * planes[0][r + dr][c + dc] + 160 * planes[1][r + dr][c + dc]) >> 8

    centre = luma(0, 0)
    return [float(luma(dr, dc) - centre) for dr, dc in NEIGHBOURS]


def normalised(f):
    s = sum(x * x for x in f)  # integers: exact in single precision too
    if s == 0:
        return [0.0] * FEATURES
    scale = math.pow(s, -0.375)
    return [f32(x * scale) for x in f]


def decide(f):
    """'replicate', 'kernel' or 'classify' for one busy pixel."""
    top, bottom = max([-300.0] + f), min([300.0] + f)
    n = sum(1 for x in f if math.trunc(x) == 0) + 1
    if n == 3:
        n = sum(1 for x in f if math.trunc(x) == math.trunc(f[2]))
    spread = top - bottom
    if spread < 15 or n > 5:
        return "replicate"
    return "classify" if spread >= 55 else "kernel"


def find_class(tables, x, stats):
    best, found = f32(1e11), 0
    for k in range(CLASSES):
        centre = tables.centres[k]
        d = 0.0
        for i in range(3):
            e = f32(x[i] - centre[i])
            d = f32(d + f32(e * e))
        if not d < best:
            stats.add("left on the partial distance")
            continue
        for i in range(3, FEATURES):
            e = f32(x[i] - centre[i])
            d = f32(d + f32(e * e))
        if d == best:
            stats.add("ties")
        if d < best:
            best, found = d, k
            if d < 2.0:
                stats.add("stops below 2")
                break
    return found


def class_filter(tables, k, plane, r, c, stats):
    acc = list(tables.bias[k])
    t = 0
    for dr in range(-2, 3):
        for dc in range(-2, 3):
            d = f32(plane[r + dr][c + dc] - tables.means[k][t])
            for q in range(OUTPUTS):
                acc[q] = f32(acc[q] + f32(tables.coefs[k][t][q] * d))
            t += 1
    v = plane[r][c]
    out = [clamp(math.trunc(a) + v) for a in acc]
    stats.add("clamped", sum(1 for a, o in zip(acc, out) if math.trunc(a) + v != o))
    return out


def fixed_kernel(plane, r, c, stats):
    v = plane[r][c]
    up, down, left, right = plane[r - 1][c], plane[r + 1][c], plane[r][c - 1], plane[r][c + 1]
    diagonals = plane[r - 1][c - 1] + plane[r - 1][c + 1] + plane[r + 1][c - 1] + plane[r + 1][c + 1]
    base = 1.44 * v - 0.02 * diagonals
    values = (base + 0.12 * (left + up) - 0.3 * (right + down),
              base + 0.12 * (right + up) - 0.3 * (left + down),
              base + 0.12 * (left + down) - 0.3 * (right + up),
              base + 0.12 * (right + down) - 0.3 * (left + up))
    out = [clamp(math.trunc(x)) for x in values]
    stats.add("clamped", sum(1 for x, o in zip(values, out) if math.trunc(x) != o))
    return out


def busy_planes(planes, r, c):
    busy = []
    for p in range(3):
        v = planes[p][r][c]
        around = [planes[p][r + dr][c + dc] for dr in (-1, 0, 1) for dc in (-1, 0, 1)]
        if not (max(around) - v < THRESHOLDS[p] and v - min(around) < THRESHOLDS[p]):
            busy.append(p)
    return busy


def synthesise(tables, planes, rows, columns, stats):
    if rows <= 4 or columns <= 4:
        return [[], [], []]
    out = [[[None] * (2 * (columns - 4)) for _ in range(2 * (rows - 4))] for _ in range(3)]
    for r in range(2, rows - 2):
        for c in range(2, columns - 2):
            busy = busy_planes(planes, r, c)
            blocks = {p: [planes[p][r][c]] * 4 for p in range(3)}
            if busy:
                f = features(planes, r, c)
                path = decide(f)
                cls = find_class(tables, normalised(f), stats) if path == "classify" else 0
                if path == "classify" and cls == 0:
                    path = "kernel (class 0)"
                stats.add(path)
                for p in busy:
                    if path == "classify":
                        blocks[p] = class_filter(tables, cls, planes[p], r, c, stats)
                    elif path != "replicate":
                        blocks[p] = fixed_kernel(planes[p], r, c, stats)
            else:
                stats.add("all flat")
            for p in range(3):
                y, x = 2 * (r - 2), 2 * (c - 2)
                out[p][y][x], out[p][y][x + 1], out[p][y + 1][x], out[p][y + 1][x + 1] = blocks[p]
    return out


# Random material.

def random_tables(rng):
    def uniform(name):
        low, high = RANGES[name]
        return f32(rng.uniform(low, high))

    def coef():  # mostly small, so that fewer sums clamp
        return uniform("coef") if rng.random() < 0.15 else f32(rng.uniform(-0.08, 0.08))

    return Tables([[uniform("centre") for _ in range(FEATURES)] for _ in range(CLASSES)],
                  [[uniform("bias") for _ in range(OUTPUTS)] for _ in range(CLASSES)],
                  [[uniform("mean") for _ in range(TAPS)] for _ in range(CLASSES)],
                  [[[coef() for _ in range(OUTPUTS)] for _ in range(TAPS)] for _ in range(CLASSES)])


def classified(planes, rows, columns):
    """(row, column, busy planes, normalised features) of the pixels that reach the class search."""
    found = []
    for r in range(2, rows - 2):
        for c in range(2, columns - 2):
            busy = busy_planes(planes, r, c)
            if busy:
                f = features(planes, r, c)
                if decide(f) == "classify":
                    found.append((r, c, busy, normalised(f)))
    return found


def plant(tables, planes, rows, columns, rng):
    """Puts classes at, near and exactly around the normalised features of the
    image's own classified pixels, and tunes filters onto integer boundaries,
    so that searches stop early, meet ties and near ties, and any change of
    precision or summation order shows in the samples."""
    pixels = classified(planes, rows, columns)
    rng.shuffle(pixels)
    for _, _, _, x in pixels[:12]:
        k = rng.randrange(1, CLASSES)
        trick = rng.random()
        if trick < 0.3:  # near or on the pixel
            spread = rng.choice((0.0, 0.2, 0.5, 0.9))
            tables.centres[k] = [f32(v + rng.uniform(-spread, spread)) for v in x]
        elif trick < 0.6:  # at a distance of about 2, with the pixel itself later
            u = [rng.uniform(-1, 1) for _ in range(FEATURES)]
            norm = math.sqrt(sum(v * v for v in u))
            tables.centres[k] = [f32(v + w * math.sqrt(2.0) / norm) for v, w in zip(x, u)]
            if k + 1 < CLASSES:
                tables.centres[rng.randrange(k + 1, CLASSES)] = list(x)
        else:  # the same squares summed in another order
            d = [rng.uniform(-0.9, 0.9) for _ in range(FEATURES)]
            tables.centres[k] = [f32(v + e) for v, e in zip(x, d)]
            d[3:] = d[7:2:-1]
            tables.centres[rng.randrange(CLASSES)] = [f32(v + e) for v, e in zip(x, d)]
        if rng.random() < 0.3:  # the same centre again, later or earlier
            tables.centres[rng.randrange(CLASSES)] = list(tables.centres[k])
    # Filters whose exact sum for one of the pixels is a whole number: the
    # truncation then turns on the last bit of the single-precision sum.
    quiet = Stats()
    for r, c, busy, x in pixels[:24]:
        k = find_class(tables, x, quiet)
        if k == 0:
            continue
        plane = planes[rng.choice(busy)]
        for q in range(OUTPUTS):
            exact = 0.0
            t = 0
            for dr in range(-2, 3):
                for dc in range(-2, 3):
                    exact += tables.coefs[k][t][q] * (plane[r + dr][c + dc] - tables.means[k][t])
                    t += 1
            target = rng.randrange(-20, 21)
            tables.bias[k][q] = f32(target - exact)


def random_image(rng, rows, columns, kind):
    planes = [[[0] * columns for _ in range(rows)] for _ in range(3)]
    base = [rng.randrange(256) for _ in range(3)]
    blocks = [(rng.randrange(rows), rng.randrange(columns), rng.randrange(1, 8), rng.randrange(1, 8),
               [rng.randrange(256) for _ in range(3)]) for _ in range(6)]
    for r in range(rows):
        for c in range(columns):
            if kind == "noise":
                values = [rng.randrange(256) for _ in range(3)]
            elif kind == "soft":
                values = [clamp(b + r * 3 - c * 2 + rng.randrange(-12, 13)) for b in base]
            elif kind == "grey":
                g = rng.choice((90, 100, 100, 110, 140, 160))
                values = [g, g, g]
            elif kind == "binary":
                values = [rng.choice((0, 255)) for _ in range(3)]
            else:  # blocks
                values = list(base)
                for top, left, h, w, colour in blocks:
                    if top <= r < top + h and left <= c < left + w:
                        values = list(colour)
                if rng.random() < 0.1:
                    values = [clamp(v + rng.randrange(-30, 31)) for v in values]
            for p in range(3):
                planes[p][r][c] = values[p]
    return planes


def run_driver(driver, cases):
    with tempfile.TemporaryDirectory() as folder:
        request, reply = os.path.join(folder, "cases"), os.path.join(folder, "results")
        with open(request, "wb") as out:
            for kind, tables, planes, rows, columns in cases:
                out.write(struct.pack("<BHH", kind, rows, columns))
                if kind == 0:
                    out.write(tables.pack())
                for p in range(3):
                    for r in range(rows):
                        out.write(bytes(planes[p][r]))
        subprocess.run([driver, request, reply], check=True)
        with open(reply, "rb") as data:
            return data.read()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    rng = random.Random(20110)
    cases = []
    sizes = [(5, 5), (4, 10), (10, 4), (3, 3), (1, 7), (6, 9)] + [(rng.randrange(5, 21), rng.randrange(5, 21)) for _ in range(40)]
    kinds = ("noise", "soft", "grey", "binary", "blocks")
    for i, (rows, columns) in enumerate(sizes):
        planes = random_image(rng, rows, columns, kinds[i % len(kinds)])
        tables = random_tables(rng)
        if rng.random() < 0.7:
            plant(tables, planes, rows, columns, rng)
        cases.append((0, tables, planes, rows, columns))
    for i, (rows, columns) in enumerate(sizes[:16]):
        cases.append((1, None, random_image(rng, rows, columns, kinds[i % len(kinds)]), rows, columns))

    reply = run_driver(sys.argv[1], cases)
    stats = Stats()
    at, failures = 0, 0
    for number, (kind, tables, planes, rows, columns) in enumerate(cases):
        (result,) = struct.unpack_from("<i", reply, at)
        at += 4
        if kind == 1:
            tables = Tables.unpack(reply[at:at + TABLE_BYTES])
            at += TABLE_BYTES
        expected = synthesise(tables, planes, rows, columns, stats)
        got = []
        for p in range(3):
            lines = []
            for _ in range(len(expected[p])):
                width = len(expected[p][0])
                lines.append(list(reply[at:at + width]))
                at += width
            got.append(lines)
        if result != 0 or got != expected:
            failures += 1
            print("case %d (%s tables, %dx%d): result %d" % (number, "built-in" if kind else "random", rows, columns, result))
            for p in range(3):
                for y, (a, b) in enumerate(zip(got[p], expected[p])):
                    if a != b:
                        x = next(i for i in range(len(a)) if a[i] != b[i])
                        print("  plane %d line %d column %d: library %d, expected %d" % (p, y, x, a[x], b[x]))
                        break
    if at != len(reply):
        print("driver wrote %d bytes, expected %d" % (len(reply), at))
        failures += 1
    for what in sorted(stats.counts):
        print("%-30s %d" % (what, stats.counts[what]))
    wanted = ("replicate", "kernel", "classify", "kernel (class 0)", "all flat", "stops below 2", "ties",
              "left on the partial distance", "clamped")
    missing = [w for w in wanted if not stats.counts.get(w)]
    if missing:
        print("cases never met: " + ", ".join(missing))
        failures += 1
    print("%d cases, %d failed" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
