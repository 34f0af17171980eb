#!/usr/bin/env python3
"""Draws the updater's artwork: the maker's logo (29 x 21), the device picture
(92 x 72) and the application icon (eleven images in one .ico file of
180,556 bytes). Deterministic: the same script always writes the same bytes.

Shapes are signed distance functions; each pixel's coverage comes from the
distance at its centre, which gives smooth edges without supersampling.

Usage: tools/artwork.py [repository root]   (default: the parent of tools/)
"""
import math
import os
import struct
import sys
import zlib

ICON_SIZE = 180556
PNG_EDGE_LEVELS = 4


# ---- colours and shapes --------------------------------------------------

def rgb(hex_text, alpha=255):
    h = hex_text.lstrip('#')
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), alpha)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(4))


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def rounded_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return sdf


def capsule(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def sdf(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / length2
        t = min(max(t, 0.0), 1.0)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2
    return sdf


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def render(width, height, layers, scale=1.0, levels=None):
    """layers: (sdf in design units, paint) where paint is a colour or a
    function (x, y) -> colour; scale maps pixels to design units. levels, when
    given, rounds edge coverage to that many steps, so that edge pixels repeat
    and compress (the large icon images must fit the icon file's size)."""
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for py in range(height):
        row = pixels[py]
        y = (py + 0.5) * scale
        for px in range(width):
            x = (px + 0.5) * scale
            r, g, b, a = row[px]
            for sdf, paint in layers:
                coverage = 0.5 - sdf(x, y) / scale
                if coverage <= 0.0:
                    continue
                coverage = min(coverage, 1.0)
                if levels:
                    coverage = round(coverage * levels) / levels
                    if coverage <= 0.0:
                        continue
                cr, cg, cb, ca = paint(x, y) if callable(paint) else paint
                sa = ca / 255.0 * coverage
                da = a / 255.0
                oa = sa + da * (1.0 - sa)
                if oa > 0:
                    r = (cr * sa + r * da * (1.0 - sa)) / oa
                    g = (cg * sa + g * da * (1.0 - sa)) / oa
                    b = (cb * sa + b * da * (1.0 - sa)) / oa
                a = oa * 255.0
            row[px] = (round(r), round(g), round(b), round(a))
    return pixels


# ---- file formats --------------------------------------------------------

def png_chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def filtered(pixels, up):
    """Scan lines with filter None, or Up (the first line None)."""
    width = len(pixels[0])
    raw = bytearray()
    previous = None
    for row in pixels:
        line = bytes(c for p in row for c in p)
        if up and previous is not None:
            raw.append(2)
            raw.extend((line[i] - previous[i]) & 0xFF for i in range(width * 4))
        else:
            raw.append(0)
            raw.extend(line)
        previous = line
    return bytes(raw)


def png(pixels, padding=0):
    """8-bit RGBA PNG with whichever of the filters None and Up packs smaller."""
    height, width = len(pixels), len(pixels[0])
    idat = min((zlib.compress(filtered(pixels, up), 9) for up in (False, True)), key=len)
    out = b'\x89PNG\r\n\x1a\n'
    out += png_chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    if padding:
        # A comment chunk brings the icon file to its fixed size.
        keyword = b'Comment\x00'
        fill = padding - 12 - len(keyword)
        if fill < 0:
            raise ValueError('padding too small for a comment chunk')
        text = (b'Quorvex device updater icon. ' * (fill // 29 + 1))[:fill]
        out += png_chunk(b'tEXt', keyword + text)
    out += png_chunk(b'IDAT', idat)
    out += png_chunk(b'IEND', b'')
    return out


def bmp_entry(pixels):
    """An icon image as a 32-bit bottom-up bitmap with an empty AND mask."""
    height, width = len(pixels), len(pixels[0])
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_row = ((width + 31) // 32) * 4
    return header + bytes(colour) + bytes(mask_row * height)


def ico(entries):
    """entries: (size, bytes) in file order."""
    out = struct.pack('<HHH', 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        dim = 0 if size >= 256 else size
        out += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b''.join(data for _, data in entries)


# ---- the pictures ----------------------------------------------------------

def logo():
    """The maker's mark: a Q ring with its tail and an X beside it."""
    slate, orange = rgb('#2c3e50'), rgb('#e67e22')
    q = union(ring(8.5, 10.5, 6.6, 2.6), capsule(10.6, 12.8, 14.0, 17.6, 2.6))
    x = union(capsule(17.8, 4.6, 26.6, 16.8, 2.8), capsule(26.6, 4.6, 17.8, 16.8, 2.8))
    return render(29, 21, [(q, slate), (x, orange)])


def device():
    """The Meridan R7 G2 from the front: a desktop unit with a display, two
    knobs and a row of status lights."""
    body_top, body_bottom = rgb('#4a525a'), rgb('#2b3035')

    def body_paint(x, y):
        return mix(body_top, body_bottom, min(max((y - 14) / 48, 0.0), 1.0))
    layers = [
        (rounded_rect(7, 60, 85, 66, 2.5), rgb('#000000', 70)),          # shadow
        (rounded_rect(4, 12, 88, 62, 5), body_paint),                    # body
        (rounded_rect(6, 14, 86, 19, 2.5), rgb('#6c757d')),              # top edge
        (rounded_rect(10, 24, 44, 42, 2), rgb('#0f1c2a')),               # display
        (rounded_rect(13, 28, 34, 30.5, 1), rgb('#5dade2')),             # display text
        (rounded_rect(13, 33, 40, 35.5, 1), rgb('#2e86c1')),
        (rounded_rect(13, 38, 28, 40, 1), rgb('#2e86c1')),
        (circle(58, 33, 9), rgb('#1c1f22')),                             # big knob
        (circle(58, 33, 7), rgb('#8b949c')),
        (capsule(58, 33, 58, 27.5, 1.6), rgb('#f4f6f7')),
        (circle(77, 33, 6), rgb('#1c1f22')),                             # small knob
        (circle(77, 33, 4.5), rgb('#8b949c')),
        (capsule(77, 33, 80.2, 30.2, 1.4), rgb('#f4f6f7')),
    ]
    for i, colour in enumerate(['#2ecc71', '#2ecc71', '#2ecc71', '#f1c40f', '#e74c3c']):
        layers.append((circle(13 + i * 6, 51, 1.8), rgb(colour)))
    layers += [
        (rounded_rect(48, 48.5, 84, 54, 2), rgb('#1c1f22')),             # input sockets strip
        (circle(55, 51.2, 1.6), rgb('#8b949c')),
        (circle(66, 51.2, 1.6), rgb('#8b949c')),
        (circle(77, 51.2, 1.6), rgb('#8b949c')),
    ]
    return render(92, 72, layers)


def icon_image(size, levels=None):
    """The application icon: an update arrow in a ring on a blue tile, drawn
    in a 100-unit square."""
    white = rgb('#ffffff')
    arrow = union(capsule(50, 68, 50, 33, 7), capsule(50, 31, 38, 43, 7), capsule(50, 31, 62, 43, 7))
    layers = [
        (rounded_rect(6, 6, 94, 94, 16), rgb('#2d5680')),
        (ring(50, 50, 30, 6), white),
        (arrow, white),
    ]
    return render(size, size, layers, scale=100.0 / size, levels=levels)


def icon():
    png_sizes = [1024, 768, 512, 256]
    bmp_sizes = [128, 96, 64, 48, 32, 24, 16]
    bitmaps = [(s, bmp_entry(icon_image(s))) for s in bmp_sizes]
    pngs = [(s, png(icon_image(s, PNG_EDGE_LEVELS))) for s in png_sizes]
    total = len(ico(pngs + bitmaps))
    if total > ICON_SIZE:
        raise SystemExit('icon too large: %d bytes' % total)
    if total < ICON_SIZE:
        first = pngs[0][0]
        pngs[0] = (first, png(icon_image(first, PNG_EDGE_LEVELS), padding=ICON_SIZE - total))
    data = ico(pngs + bitmaps)
    assert len(data) == ICON_SIZE, len(data)
    return data


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    print('%s: %d bytes' % (path, len(data)))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    res = os.path.join(root, 'resources')
    write(os.path.join(res, 'FirmwareUpdater', 'skin', 'pictures', 'Logo_QX.png'), png(logo()))
    write(os.path.join(res, 'MR7G2', 'pictures', 'device.png'), png(device()))
    write(os.path.join(res, 'DeviceUpdater.ico'), icon())


if __name__ == '__main__':
    main()
