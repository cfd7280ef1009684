#!/usr/bin/env python3
"""Independent reader of capture image files: runs the sample writer on a
fresh machine root, decodes what it wrote from the format's own rules and
checks every sample against the writer's formula."""
import os
import struct
import subprocess
import sys
import tempfile


def bits_of(levels):
    b = 1
    while (1 << b) < levels:
        b += 1
    return b


def round4(n):
    return (n + 3) // 4 * 4


def get_bits(row, index, bits):
    v = 0
    for b in range(bits):
        bit = index * bits + b
        v = (v << 1) | ((row[bit // 8] >> (7 - bit % 8)) & 1)
    return v


def sample(p, y, s, levels):
    return (p * 31 + y * 7 + s * 3) % levels


def decode(data):
    order = '<' if data[:2] == b'\xcd\xab' else '>'
    (width, height, itype, count, ptab, org, pix, xsize, xoff, pcount, poff) = struct.unpack_from(order + '11I', data, 2)
    planes = [struct.unpack_from(order + '5I', data, ptab + 20 * i) for i in range(count)]
    extra = data[xoff:xoff + xsize] if xsize else b''
    palette = list(struct.unpack_from(order + '%dI' % pcount, data, poff)) if pcount else []
    return dict(width=width, height=height, org=org, pix=pix, planes=planes, extra=extra, palette=palette)


def check(path, expected_org):
    data = open(path, 'rb').read()
    im = decode(data)
    assert im['org'] == expected_org, (path, im['org'])
    assert im['extra'] == b'xtra!', im['extra']
    assert im['palette'] == [0xFF0000, 0x00FF00, 0x0000FF], im['palette']
    planes, width = im['planes'], im['width']
    assert all(p[4] == 100 for p in planes)
    max_x = max(p[1] for p in planes)
    max_y = max(p[2] for p in planes)
    min_y = min(p[2] for p in planes)
    r = max_y // min_y
    groups = im['height'] // r
    at = im['pix']
    checked = 0
    if expected_org == 3:
        total = sum(bits_of(p[0]) for p in planes)
        bpp = {1: 1, 2: 4, 3: 4, 4: 4}.get(total, 8 if total <= 8 else 16 if total <= 16 else 32)
        row_bytes = round4((width * bpp + 7) // 8)
        for y in range(groups):
            row = data[at:at + row_bytes]
            at += row_bytes
            for s in range(width):
                pixel = get_bits(row, s, bpp)
                shift = total
                for p, d in enumerate(planes):
                    shift -= bits_of(d[0])
                    value = (pixel >> shift) & ((1 << bits_of(d[0])) - 1)
                    assert value == sample(p, y, s, d[0]), (path, y, s, p)
                    checked += 1
    else:
        for g in range(groups):
            for p, d in enumerate(planes):
                levels, xres, yres = d[0], d[1], d[2]
                bits = bits_of(levels)
                samples = (width * xres + max_x - 1) // max_x
                rows = yres // min_y
                for sr in range(rows):
                    y = g * rows + sr
                    if expected_org == 1:
                        row_bytes = round4((samples + 7) // 8)
                        values = [0] * samples
                        for b in range(bits):
                            row = data[at:at + row_bytes]
                            at += row_bytes
                            for s in range(samples):
                                values[s] = (values[s] << 1) | get_bits(row, s, 1)
                    else:
                        row_bytes = round4((samples * bits + 7) // 8)
                        row = data[at:at + row_bytes]
                        at += row_bytes
                        values = [get_bits(row, s, bits) for s in range(samples)]
                    for s in range(samples):
                        assert values[s] == sample(p, y, s, levels), (path, g, p, sr, s, values[s])
                        checked += 1
    assert at == len(data), (path, at, len(data))
    return checked


def main():
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory() as root:
        subprocess.run([writer, root], check=True, env=dict(os.environ, BREVANT_ROOT=root))
        drive = os.path.join(root, 'drive_c')
        total = 0
        for name, org in (('planes.ipp', 2), ('bits.ipp', 1), ('pixels.ipp', 3)):
            total += check(os.path.join(drive, name), org)
        print('%d samples checked' % total)


if __name__ == '__main__':
    main()
