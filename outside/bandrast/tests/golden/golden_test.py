#!/usr/bin/env python3
"""Golden bands: every scene, in each band format and both orientations,
rendered by the band engine (through bandrast_scene) and by an independent
reference rasteriser built on Pillow; the pages must agree byte for byte."""
import os
import subprocess
import sys
import tempfile

try:
    from PIL import Image, ImageDraw
except ImportError:
    print("Pillow is not installed (python3-pil); skipped")
    sys.exit(77)

ROP2 = {
    1: lambda d, p: 0,
    2: lambda d, p: 255 - max(d, p),
    3: lambda d, p: min(d, 255 - p),
    4: lambda d, p: 255 - p,
    5: lambda d, p: min(p, 255 - d),
    6: lambda d, p: 255 - d,
    7: lambda d, p: abs(d - p),
    8: lambda d, p: 255 - min(d, p),
    9: lambda d, p: min(d, p),
    10: lambda d, p: 255 - abs(d - p),
    11: lambda d, p: d,
    12: lambda d, p: max(d, 255 - p),
    13: lambda d, p: p,
    14: lambda d, p: max(p, 255 - d),
    15: lambda d, p: max(d, p),
    16: lambda d, p: 255,
}
HATCH_SIZES = {(8, 8), (8, 16), (16, 16), (16, 32), (32, 32)}


def planes_of(fmt):
    return 3 if fmt in (4, 15) else 1


def bits_of(fmt):
    return 8 if fmt in (10, 15) else 1


def to_planes(fmt, c):
    r, g, b = c & 255, (c >> 8) & 255, (c >> 16) & 255
    level = lambda v: 255 if v >= 128 else 0
    lum = (299 * r + 587 * g + 114 * b) // 1000
    if fmt == 15:
        return (r, g, b)
    if fmt == 4:
        return (level(r), level(g), level(b))
    if fmt == 0:
        return (level(lum),) * 3
    if (c >> 24) == 0x11:
        v = c & 255
    elif c & 0xFFFFFF == 0:
        v = 0
    elif c & 0xFFFFFF == 0xFFFFFF:
        v = 255
    else:
        v = level(lum)
    return (v,) * 3


BAYER = [[0, 32, 8, 40, 2, 34, 10, 42], [48, 16, 56, 24, 50, 18, 58, 26], [12, 44, 4, 36, 14, 46, 6, 38],
         [60, 28, 52, 20, 62, 30, 54, 22], [3, 35, 11, 43, 1, 33, 9, 41], [51, 19, 59, 27, 49, 17, 57, 25],
         [15, 47, 7, 39, 13, 45, 5, 37], [63, 31, 55, 23, 61, 29, 53, 21]]


def hatch_bit(style, h, w, x, y):
    k = w // h
    horizontal, vertical = y == 0, x == 0
    forward = y * k <= x <= y * k + k - 1
    backward = (w - 1 - x) // k == y
    return [horizontal, vertical, forward, backward, horizontal or vertical, forward or backward][style]


class Ink:
    """P of a pixel and whether it is painted."""

    def __init__(self, fmt, fx, fy, kind, args, mode):
        self.fmt, self.kind, self.args, self.mode = fmt, kind, args, mode
        self.fx, self.fy = fx, fy

    def at(self, x, y):
        fmt, mode = self.fmt, self.mode
        opaque = mode["bk"] == 2
        if self.kind == "solid":
            c = self.args[0]
            channels = (c & 255, (c >> 8) & 255, (c >> 16) & 255)
            if fmt == 4 and any(v not in (0, 255) for v in channels):
                # The 1-bit colour planes dither a tone that is not pure.
                t = (BAYER[y % 8][x % 8] * 255 + 127) // 64
                return tuple(255 if v > t else 0 for v in channels), True
            lum = (299 * channels[0] + 587 * channels[1] + 114 * channels[2]) // 1000
            if fmt == 0 and lum not in (0, 255):
                # The black plane dithers its luminance likewise.
                t = (BAYER[y % 8][x % 8] * 255 + 127) // 64
                return (255 if lum > t else 0,) * 3, True
            return to_planes(fmt, c), True
        if self.kind == "hatch":
            style, colour = self.args
            rows, cols = 8 * self.fy, 8 * self.fx
            if (rows, cols) in HATCH_SIZES:
                bit = hatch_bit(style, rows, cols, x % cols, y % rows)
            else:
                bit = hatch_bit(style, 8, 8, (x % cols) // self.fx, (y % rows) // self.fy)
            if bit:
                return to_planes(fmt, colour), True
            return to_planes(fmt, mode["background"]), opaque
        w, h, rows = self.args
        px = (x % (w * self.fx)) // self.fx
        py = (y % (h * self.fy)) // self.fy
        bit = (rows[py] >> (7 - px)) & 1
        if bit:
            return to_planes(fmt, mode["background"]), opaque
        return to_planes(fmt, mode["text"]), True


def centre_inside(points, x, y, winding):
    cx, cy = x + 0.5, y + 0.5
    count = 0
    for i in range(len(points)):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
        if ay == by:
            continue
        up = 1 if ay < by else -1
        if ay > by:
            ax, ay, bx, by = bx, by, ax, ay
        if not (ay <= cy < by):
            continue
        xc = ax + (cy - ay) * (bx - ax) / (by - ay)
        if xc > cx:
            count += up if winding else 1
    return count != 0 if winding else count % 2 == 1


def mask_image(w, h):
    image = Image.new("1", (w, h), 0)
    return image, ImageDraw.Draw(image)


def pixels(image):
    w, h = image.size
    data = image.load()
    return [(x, y) for y in range(h) for x in range(w) if data[x, y]]


def reference(scene, fmt, rotated):
    header = scene[0].split()
    W, H, fx, fy = int(header[2]), int(header[3]), int(header[6]), int(header[7])
    canvas = [[[255, 255, 255] for _ in range(W)] for _ in range(H)]
    mode = {"rop": 13, "bk": 1, "background": 0xFFFFFF, "text": 0}
    pen = brush = None

    def paint(points, ink):
        rop = ROP2[mode["rop"]]
        for x, y in points:
            if 0 <= x < W and 0 <= y < H:
                value, painted = ink.at(x, y) if ink else ((0, 0, 0), True)
                if painted:
                    cell = canvas[y][x]
                    for p in range(3):
                        cell[p] = rop(cell[p], value[p])

    for line in scene[1:]:
        words = line.split()
        if not words:
            continue
        op, rest = words[0], words[1:]
        if op == "mode":
            mode = {"rop": int(rest[0]), "bk": int(rest[1]), "background": int(rest[2], 16), "text": int(rest[3], 16)}
        elif op == "pen":
            pen = None if rest[0] == "none" else int(rest[0], 16)
        elif op == "brush":
            if rest[0] == "none":
                brush = None
            elif rest[0] == "solid":
                brush = ("solid", [int(rest[1], 16)])
            elif rest[0] == "hatch":
                brush = ("hatch", [int(rest[1]), int(rest[2], 16)])
            else:
                brush = ("mono", [int(rest[1]), int(rest[2]), [int(v, 16) for v in rest[3:]]])
        else:
            nums = [int(v) for v in rest]
            pts = list(zip(nums[0::2], nums[1::2]))
            area = Ink(fmt, fx, fy, brush[0], brush[1], mode) if brush else None
            outline = Ink(fmt, fx, fy, "solid", [pen], mode) if pen is not None else None
            if not area and not outline:
                area = None if op == "line" else "rop"
            if op == "rect":
                (l, t), (r, b) = pts
                if outline:
                    if area:
                        image, draw = mask_image(W, H)
                        if r - 2 >= l + 1 and b - 2 >= t + 1:
                            draw.rectangle([l + 1, t + 1, r - 2, b - 2], fill=1)
                        paint(pixels(image), None if area == "rop" else area)
                    image, draw = mask_image(W, H)
                    draw.rectangle([l, t, r - 1, b - 1], outline=1)
                    paint(pixels(image), outline)
                elif area:
                    image, draw = mask_image(W, H)
                    draw.rectangle([l, t, r - 1, b - 1], fill=1)
                    paint(pixels(image), None if area == "rop" else area)
            elif op == "line":
                image, draw = mask_image(W, H)
                draw.line(pts, fill=1)
                paint(pixels(image), outline)
            elif op == "scan":
                y = pts[0][1]
                runs = [(x0, x1) for x0, x1 in pts[1:]]
                paint([(x, y) for x0, x1 in runs for x in range(x0, x1)], area or outline)
            else:
                winding = op == "wind"
                inside = [(x, y) for y in range(H) for x in range(W) if centre_inside(pts, x, y, winding)]
                paint(inside, None if area == "rop" else area)

    # The band layout: every physical line's plane rows.
    width = H if rotated else W
    lines = W if rotated else H
    bits = bits_of(fmt)
    row_bytes = ((width * bits + 7) // 8 + 3) & ~3
    out = bytearray()
    for l in range(lines):
        for p in range(planes_of(fmt)):
            row = bytearray([255] * row_bytes)
            for c in range(width):
                x, y = (W - 1 - l, c) if rotated else (c, l)
                v = canvas[y][x][p]
                if bits == 8:
                    row[c] = v
                elif v < 128:
                    row[c >> 3] &= ~(0x80 >> (c & 7)) & 0xFF
            out += row
    return bytes(out)


def main():
    program, folder = sys.argv[1], sys.argv[2]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".scene"):
                continue
            scene = open(os.path.join(folder, name)).read().splitlines()
            header = scene[0].split()
            for fmt in (0, 4, 10, 15):
                for rotated in (0, 1):
                    header[1], header[5] = str(fmt), str(rotated)
                    lines = [" ".join(header)] + scene[1:]
                    path, out = os.path.join(tmp, "s.scene"), os.path.join(tmp, "s.out")
                    with open(path, "w") as f:
                        f.write("\n".join(lines) + "\n")
                    run = subprocess.run([program, path, out])
                    label = f"{name} format {fmt} rotated {rotated}"
                    if run.returncode != 0:
                        print(f"{label}: bandrast_scene failed with {run.returncode}")
                        failures += 1
                        continue
                    got = open(out, "rb").read()
                    want = reference(lines, fmt, rotated)
                    if got != want:
                        diff = [i for i in range(min(len(got), len(want))) if got[i] != want[i]]
                        print(f"{label}: {len(diff)} bytes differ (sizes {len(got)}/{len(want)}), first at {diff[:8]}")
                        failures += 1
                    else:
                        print(f"{label}: ok")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
