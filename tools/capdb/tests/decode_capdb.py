#!/usr/bin/env python3
"""Decodes a compiled capability file with struct alone and compares every
field with the model source it came from. Written apart from the compiler so
that a shared mistake cannot hide: usage decode_capdb.py SOURCE FILE."""
import re
import struct
import sys

GUARDS = (0x31474442, 0x32474442)
# paper code -> (bit, slot); aliases share a bit
PAPERS = {1: (31, 0), 5: (30, 2), 7: (29, 4), 9: (28, 1), 11: (27, 6), 13: (26, 7),
          275: (25, 3), 263: (24, 14), 276: (23, 5), 277: (22, 8), 266: (21, 9),
          267: (20, 10), 268: (19, 11), 269: (18, 12), 270: (17, 15), 271: (16, 16),
          272: (15, 17), 273: (14, 18), 274: (0, 13)}
ALIASES = {20: 275, 27: 276, 31: 277}
SOURCES = {1: 31, 2: 30, 4: 29, 5: 28}
MODE_DIMS = (5, 3, 3, 3)
GDI_DIMS = (2, 5, 3)

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: file {got!r}, source {want!r}")


def unquote(tok):
    assert tok[0] == '"' and tok[-1] == '"', tok
    out, i, s = bytearray(), 0, tok[1:-1]
    while i < len(s):
        c = s[i]
        if c != '\\':
            out += c.encode('latin-1')
            i += 1
            continue
        e = s[i + 1]
        if e == 'x':
            out.append(int(s[i + 2:i + 4], 16))
            i += 4
            continue
        out.append({'e': 0x1B, 'r': 13, 'n': 10, '\\': 92, '"': 34}[e])
        i += 2
    return bytes(out)


def tokens(line):
    return re.findall(r'"(?:\\.|[^"\\])*"|[^\s"]+', strip_comment(line))


def strip_comment(line):
    quoted = False
    for i, c in enumerate(line):
        if c == '"' and (i == 0 or line[i - 1] != '\\'):
            quoted = not quoted
        elif c == '#' and not quoted:
            return line[:i]
    return line


def num(t):
    return int(t, 0)


def parse(path):
    src = {'override': {}, 'papers': [], 'sources': [], 'paper': {}, 'event': {}, 'escape': {},
           'media': [], 'gdires': [], 'template': {}, 'printmode': []}
    for line in open(path, encoding='utf-8'):
        t = tokens(line)
        if not t:
            continue
        k, a = t[0], t[1:]
        if k in ('version', 'defaults', 'default_paper', 'default_source'):
            src[k] = num(a[0])
        elif k in ('model', 'help'):
            src[k] = unquote(a[0])
        elif k == 'basic':
            src[k] = [num(x) for x in a[:5]] + [unquote(a[5]), unquote(a[6])]
        elif k in ('encapsulator', 'options', 'datapath', 'custom_range', 'grid'):
            src[k] = [num(x) for x in a]
        elif k == 'override':
            src[k][num(a[0])] = [num(x) for x in a[1:]]
        elif k in ('papers', 'sources', 'media'):
            src[k] += [num(x) for x in a]
        elif k == 'paper':
            src[k][num(a[0])] = [num(x) for x in a[1:]]
        elif k == 'event':
            src[k][num(a[0])] = [num(x) for x in a]
        elif k == 'escape':
            src[k][num(a[0])] = unquote(a[1])
        elif k == 'gdires':
            src[k].append(([None if x == '*' else num(x) for x in a[:3]], (num(a[3]), num(a[4]))))
        elif k == 'template':
            src[k][a[0]] = dict(f.split('=', 1) for f in a[1:])
        elif k == 'printmode':
            src[k].append(([None if x == '*' else num(x) for x in a[:4]], a[4],
                           dict(f.split('=', 1) for f in a[5:])))
        else:
            raise SystemExit(f"unknown statement {k}")
    return src


def keys(dims):
    if not dims:
        yield ()
        return
    for k in range(dims[0]):
        for rest in keys(dims[1:]):
            yield (k,) + rest


def matches(pattern, key):
    return all(p is None or p == k for p, k in zip(pattern, key))


def expected_modes(src):
    out = {}
    for key in keys(MODE_DIMS):
        fields = None
        for pattern, templ, extra in src['printmode']:
            if not matches(pattern, key):
                continue
            if templ != '-':
                fields = dict(src['template'][templ])
            if fields is not None:
                fields.update(extra)
        out[key] = fields
    return out


def pair(v):
    x, y = v.split('x')
    return (int(x, 0), int(y, 0))


def decode_mode(c):
    gx, gy, band, r2x, r2y, srcc, bands = struct.unpack_from('<HHHHHHH', c, 4)
    render, treat, select = struct.unpack_from('<III', c, 18)
    mediacmd, = struct.unpack_from('<H', c, 30)
    double, = struct.unpack_from('<I', c, 32)
    thin, count = struct.unpack_from('<HH', c, 36)
    planes = [struct.unpack_from('<IHHH', c, 40 + 10 * i) for i in range(6)]
    return {'gdi': (gx, gy), 'band': band, 'res2': (r2x, r2y), 'src': srcc, 'bands': bands,
            'render': render, 'treat': treat, 'select': select, 'mediacmd': mediacmd,
            'double': double, 'thin': thin, 'flags': c[102], 'word124': struct.unpack_from('<H', c, 124)[0],
            'planes': planes[:count], 'rest': planes[count:], 'count': count}


def want_mode(f):
    planes = []
    for p in f.get('planes', '').split(','):
        if p:
            dye, res, depth = p.split(':')
            planes.append((int(dye, 0),) + pair(res) + (int(depth, 0),))
    return {'gdi': pair(f.get('gdi', '0x0')), 'band': int(f.get('band', '0'), 0), 'res2': pair(f.get('res2', '0x0')),
            'src': int(f.get('src', '0'), 0), 'bands': int(f.get('bands', '0'), 0),
            'render': int(f.get('render', '0'), 0), 'treat': int(f.get('treat', '0'), 0),
            'select': int(f.get('select', '0'), 0), 'mediacmd': int(f.get('mediacmd', '0'), 0),
            'double': int(f.get('double', '0'), 0), 'thin': int(f.get('thin', '0'), 0),
            'flags': int(f.get('flags', '0'), 0), 'word124': int(f.get('word124', '0'), 0),
            'planes': planes, 'rest': [(0, 0, 0, 0)] * (6 - len(planes)), 'count': len(planes)}


def table(rec, cell_size):
    d, = struct.unpack_from('<I', rec, 0)
    sizes = struct.unpack_from(f'<{d}I', rec, 4)
    kind, count = struct.unpack_from('<II', rec, 4 + 4 * d)
    assert kind == 0, "the compiler writes direct mappers"
    entries = [struct.unpack_from('<hh', rec, 12 + 4 * d + 4 * i) for i in range(count)]
    strides = [1] * d
    for i in range(d - 2, -1, -1):
        strides[i] = strides[i + 1] * sizes[i + 1]
    def cell(key):
        index = sum(k * s for k, s in zip(key, strides))
        if index >= count or entries[index][1] == 0:
            return None
        off = entries[index][1]
        return rec[off:off + cell_size]
    return sizes, cell


def main(source_path, file_path):
    src = parse(source_path)
    data = open(file_path, 'rb').read()
    check('magic', data[:4], b'mdg\0')
    check('size limit', len(data) <= 65534, True)
    n, = struct.unpack_from('<I', data, 12)
    recs = {}
    for i in range(n):
        off, size, typ = struct.unpack_from('<III', data, 16 + 12 * i)
        check(f'record {typ} once', typ in recs, False)
        recs[typ] = data[12 + off:12 + off + size]
        check(f'record {typ} inside', 12 + off + size <= len(data), True)
    m = recs[2]
    check('main size', len(m), 1578)
    check('guards', (struct.unpack_from('<I', m, 0)[0], struct.unpack_from('<I', m, 1574)[0]), GUARDS)
    check('version', struct.unpack_from('<I', m, 4)[0], src['version'])
    check('model', m[8:72].split(b'\0')[0], src['model'])
    check('help', m[72:92].split(b'\0')[0], src['help'])
    b = src['basic']
    check('basic', list(struct.unpack_from('<HHIII', m, 92)) + [m[108:116].split(b'\0')[0], m[116:124].split(b'\0')[0]], b)
    check('defaults', struct.unpack_from('<I', m, 124)[0], src['defaults'])
    etype, pmtable, index = src['encapsulator']
    check('encapsulator', struct.unpack_from('<IIIII', m, 128),
          (etype, src['options'][0], src['options'][1], pmtable, index))
    check('options 2-5', list(struct.unpack_from('<4I', m, 148)), src['options'][2:])
    check('datapath', list(struct.unpack_from('<2I', m, 164)), src['datapath'])
    for row in range(5):
        check(f'override {row}', list(struct.unpack_from('<3h', m, 172 + 6 * row)), src['override'].get(row, [0, 0, 0]))
    bit = lambda code: 1 << PAPERS[ALIASES.get(code, code)][0]
    check('papers', struct.unpack_from('<II', m, 202), (sum({bit(p) for p in src['papers']}), 0))
    check('sources', struct.unpack_from('<I', m, 210)[0], sum({1 << SOURCES[s] for s in src['sources']}))
    check('default paper', struct.unpack_from('<III', m, 214),
          (bit(src['default_paper']), 0, 1 << SOURCES[src['default_source']]))
    for code, (bitno, slot) in PAPERS.items():
        want = src['paper'].get(code, [0] * 12)
        check(f'paper {code}', list(struct.unpack_from('<12H', m, 226 + 24 * slot)), want)
    check('custom range', list(struct.unpack_from('<4H', m, 682)), src['custom_range'])
    for t in range(55):
        want = src['event'].get(t, [0, 0, 0, 0])
        got = list(struct.unpack_from('<IiII', m, 690 + 16 * t))
        check(f'event {t}', got, want)
    check('grid', list(struct.unpack_from('<HH', m, 1570)), src['grid'])

    e = recs[1]
    check('escape size', len(e), 3168)
    for i in range(79):
        length, = struct.unpack_from('<H', e, 4 + 40 * i)
        check(f'escape {i}', e[6 + 40 * i:6 + 40 * i + length], src['escape'].get(i, b''))

    count, = struct.unpack_from('<H', recs[4], 0)
    check('media', list(struct.unpack_from(f'<{count}H', recs[4], 2)), src['media'])

    sizes, cell = table(recs[3], 126)
    check('mode dims', sizes, MODE_DIMS)
    for key, fields in expected_modes(src).items():
        c = cell(key)
        if fields is None:
            check(f'mode {key} absent', c, None)
            continue
        got = decode_mode(c) if c is not None else None
        check(f'mode {key}', got, want_mode(fields))

    sizes, cell = table(recs[5], 4)
    check('gdi dims', sizes, GDI_DIMS)
    for key in keys(GDI_DIMS):
        want = None
        for pattern, res in src['gdires']:
            if matches(pattern, key):
                want = res
        c = cell(key)
        check(f'gdi {key}', struct.unpack('<HH', c) if c else None, want)

    for f in failures:
        print(f)
    print(f"{len(failures)} mismatches")
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
