#!/usr/bin/env python3
"""Draws the program's four images into assets/, and its icon into assets/icons/ as PNGs at the
usual sizes and as SVG, with nothing but the standard library.

Each picture is a list of filled shapes painted back to front and sampled 4 x 4 times per
pixel, so edges are smooth. Run it again after changing a picture:
    python3 scripts/make-assets.py
"""

import math
import os
import struct
import sys
import zlib

SUBSAMPLES = 4


def write_png(path, width, height, channels, rows):
    """rows: one bytes object per image row, top row first, 8 bits per channel."""
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[channels]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


# Shapes: predicates over image coordinates (x right, y down, in pixels).
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * c + dy * s, -dx * s + dy * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0

    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    return inside


def render(width, height, shapes, background=(0, 0, 0)):
    """Paints shapes [(inside, (r, g, b, a)), ...] back to front; returns RGBA rows."""
    rows = []
    n = SUBSAMPLES
    for py in range(height):
        row = bytearray()
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(n):
                for sx in range(n):
                    x = px + (sx + 0.5) / n
                    y = py + (sy + 0.5) / n
                    colour = None
                    for inside, rgba in reversed(shapes):
                        if inside(x, y):
                            colour = rgba
                            break
                    if colour is not None:
                        a = colour[3] / 255.0
                        acc[0] += colour[0] * a
                        acc[1] += colour[1] * a
                        acc[2] += colour[2] * a
                        acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3] > 0.0:
                rgb = [min(255, round(c / acc[3])) for c in acc[:3]]
            else:
                # Transparent texels keep a dark colour so that mipmaps fade edges to an outline.
                rgb = list(background)
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def white():
    size = 16
    rows = [bytes([255, 255, 255, 255] * size) for _ in range(size)]
    return size, size, rows


def minecart():
    # Drawn 12 x 9.6 world units. The body reaches up to the top edge, where the poles appear
    # (the sprite hides the lines below it); the wheels stand on the ground line, 18.75 % above
    # the bottom edge. A transparent margin of 4 texels stays all round: textures repeat, and
    # the bottom edge, sampled a little outside the quad under multisampling, reads the top rows
    # of the small mipmaps; opaque ones would draw a dark line into the ground.
    w, h = 160, 128
    ground = h * (1.0 - 0.1875)
    wheel_r = 15.0
    wheel_y = ground - wheel_r
    outline = (38, 34, 32, 255)
    body = (120, 92, 66, 255)
    band = (88, 88, 96, 255)
    rivet = (185, 185, 195, 255)
    shapes = [
        (polygon([(4, 4), (156, 4), (137, 82), (23, 82)]), outline),
        (polygon([(9, 8), (151, 8), (133, 78), (27, 78)]), body),
        (polygon([(7, 6), (153, 6), (150, 17), (10, 17)]), band),
        (polygon([(17, 48), (143, 48), (140, 58), (20, 58)]), band),
        (rect(24, 78, 136, 86), outline),
    ]
    for x in (14, 40, 66, 94, 120, 146):
        shapes.append((circle(x, 11.5, 2.2), rivet))
    for x in (28, 56, 80, 104, 132):
        shapes.append((circle(x, 53, 2.0), rivet))
    for cx in (46, 114):
        shapes += [
            (circle(cx, wheel_y, wheel_r), outline),
            (circle(cx, wheel_y, wheel_r - 4), (70, 70, 78, 255)),
            (rect(cx - wheel_r + 5, wheel_y - 1.5, cx + wheel_r - 5, wheel_y + 1.5), outline),
            (rect(cx - 1.5, wheel_y - wheel_r + 5, cx + 1.5, wheel_y + wheel_r - 5), outline),
            (circle(cx, wheel_y, 4.0), rivet),
        ]
    return w, h, render(w, h, shapes, background=outline[:3])


def bird():
    # Side view facing +x (right), drawn 13.36 x 10 world units.
    w, h = 160, 120
    outline = (40, 30, 20, 255)
    shapes = [
        (ellipse(72, 62, 58, 48), outline),
        (ellipse(72, 62, 54, 44), (250, 205, 40, 255)),
        (ellipse(74, 82, 40, 22), (255, 232, 150, 255)),  # belly
        (polygon([(10, 46), (4, 30), (30, 44)]), outline),  # tail feathers
        (polygon([(12, 60), (4, 58), (24, 52)]), outline),
        (ellipse(52, 66, 30, 18, -0.35), outline),  # wing
        (ellipse(52, 66, 26, 14, -0.35), (235, 170, 30, 255)),
        (ellipse(106, 44, 19, 19), outline),  # eye
        (ellipse(106, 44, 16, 16), (255, 255, 255, 255)),
        (circle(112, 44, 7), (20, 20, 20, 255)),
        (circle(114, 41, 2.5), (255, 255, 255, 255)),
        (polygon([(118, 60), (155, 68), (118, 78)]), outline),  # beak
        (polygon([(121, 63), (150, 68), (121, 72)]), (240, 110, 30, 255)),
        (polygon([(121, 69), (150, 68), (121, 75)]), (215, 80, 20, 255)),
    ]
    return w, h, render(w, h, shapes, background=outline[:3])


def car():
    # Seen from above, front towards +x (right), drawn 7.2 x 3.6 world units, with a transparent
    # margin of 4 texels (see the cart).
    w, h = 128, 64
    outline = (25, 25, 30, 255)
    tyre = (30, 30, 34, 255)
    paint = (205, 40, 40, 255)
    glass = (120, 170, 215, 255)
    shapes = [
        (rounded_rect(18, 4, 42, 15, 3), tyre),
        (rounded_rect(18, 49, 42, 60, 3), tyre),
        (rounded_rect(88, 4, 112, 15, 3), tyre),
        (rounded_rect(88, 49, 112, 60, 3), tyre),
        (rounded_rect(4, 8, 124, 56, 14), outline),
        (rounded_rect(7, 11, 121, 53, 12), paint),
        (polygon([(76, 15), (94, 19), (94, 45), (76, 49)]), glass),  # windscreen
        (polygon([(24, 18), (34, 16), (34, 48), (24, 46)]), glass),  # rear window
        (rounded_rect(38, 16, 74, 48, 6), (175, 30, 30, 255)),  # roof
        (rect(104, 26, 121, 38), (230, 60, 60, 255)),  # bonnet stripe
        (ellipse(119, 16, 3, 4), (255, 245, 190, 255)),  # headlights
        (ellipse(119, 48, 3, 4), (255, 245, 190, 255)),
        (rect(7, 14, 10, 20), (120, 10, 10, 255)),  # tail lights
        (rect(7, 44, 10, 50), (120, 10, 10, 255)),
    ]
    return w, h, render(w, h, shapes, background=outline[:3])


def segment(x0, y0, x1, y1, r):
    """A stroke of half-width r with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = min(1.0, max(0.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        ex, ey = x - (x0 + t * dx), y - (y0 + t * dy)
        return ex * ex + ey * ey <= r * r

    return inside


# The icon: a small network, three layers joined by every connection, on a rounded tile. It is
# described once, in a 256-unit square, as shapes both the PNG painter and the SVG writer read.
ICON_UNITS = 256
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def icon_shapes():
    tile = (28, 44, 72, 255)
    link = (120, 190, 235, 255)
    ring = (16, 24, 40, 255)
    layers = [
        [(58, 72), (58, 128), (58, 184)],
        [(128, 52), (128, 104), (128, 156), (128, 208)],
        [(198, 100), (198, 156)],
    ]
    node_colours = [(250, 205, 40, 255), (255, 255, 255, 255), (240, 110, 30, 255)]
    shapes = [("rounded_rect", (8, 8, 248, 248, 44), tile)]
    for left, right in zip(layers, layers[1:]):
        for a in left:
            for b in right:
                shapes.append(("segment", (a[0], a[1], b[0], b[1], 4), link))
    for layer, colour in zip(layers, node_colours):
        for x, y in layer:
            shapes.append(("circle", (x, y, 19), ring))
            shapes.append(("circle", (x, y, 15), colour))
    return shapes


def icon_png(size):
    scale = size / ICON_UNITS
    builders = {"rounded_rect": rounded_rect, "segment": segment, "circle": circle}
    shapes = []
    for kind, numbers, colour in icon_shapes():
        # Lengths scale with the image; the last number of every kind is a length too.
        shapes.append((builders[kind](*[n * scale for n in numbers]), colour))
    return size, size, render(size, size, shapes, background=(28, 44, 72))


def icon_svg():
    def fill(colour):
        return "#%02x%02x%02x" % colour[:3]

    lines = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
             % (ICON_UNITS, ICON_UNITS, ICON_UNITS, ICON_UNITS)]
    for kind, n, colour in icon_shapes():
        if kind == "rounded_rect":
            lines.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
                         % (n[0], n[1], n[2] - n[0], n[3] - n[1], n[4], fill(colour)))
        elif kind == "segment":
            lines.append('  <line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" '
                         'stroke-linecap="round"/>' % (n[0], n[1], n[2], n[3], fill(colour), 2 * n[4]))
        else:
            lines.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (n[0], n[1], n[2], fill(colour)))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets")
    os.makedirs(out, exist_ok=True)
    for name, draw in (("white.png", white), ("minecart.png", minecart), ("bird.png", bird), ("car.png", car)):
        width, height, rows = draw()
        write_png(os.path.join(out, name), width, height, 4, rows)
        print(os.path.join(out, name), width, "x", height)
    icons = os.path.join(out, "icons")
    os.makedirs(icons, exist_ok=True)
    for size in ICON_SIZES:
        path = os.path.join(icons, "%d.png" % size)
        width, height, rows = icon_png(size)
        write_png(path, width, height, 4, rows)
        print(path, width, "x", height)
    with open(os.path.join(icons, "scalable.svg"), "w") as f:
        f.write(icon_svg())


if __name__ == "__main__":
    main()
