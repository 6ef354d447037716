#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws every picture of Quendrix pixel by pixel and writes them into resources/.

All pictures use the sixteen colours of the classic Windows palette. Button
pictures, drive and folder pictures are 4-bit BMP files whose bottom-left
pixel carries the transparent colour (fuchsia, which no drawing uses); button
pictures hold the normal look and the grey disabled look side by side. The
information picture is a plain 4-bit BMP of 240 x 180 pixels. The program
icon is a 4-bit palette PNG in which fuchsia is transparent.

    python3 scripts/draw_pictures.py                 # (re)write resources/
    python3 scripts/draw_pictures.py --preview DIR   # also enlarged PNGs to look at

Only the standard library is used; the output is the same on every run.
"""

import argparse
import math
import os
import struct
import sys
import zlib

# The classic sixteen colours, in the order of the Windows palette.
PALETTE = [
    (0x00, 0x00, 0x00),  # black
    (0x80, 0x00, 0x00),  # maroon
    (0x00, 0x80, 0x00),  # green
    (0x80, 0x80, 0x00),  # olive
    (0x00, 0x00, 0x80),  # navy
    (0x80, 0x00, 0x80),  # purple
    (0x00, 0x80, 0x80),  # teal
    (0xC0, 0xC0, 0xC0),  # silver
    (0x80, 0x80, 0x80),  # gray
    (0xFF, 0x00, 0x00),  # red
    (0x00, 0xFF, 0x00),  # lime
    (0xFF, 0xFF, 0x00),  # yellow
    (0x00, 0x00, 0xFF),  # blue
    (0xFF, 0x00, 0xFF),  # fuchsia
    (0x00, 0xFF, 0xFF),  # aqua
    (0xFF, 0xFF, 0xFF),  # white
]
(BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER,
 GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE) = range(16)

# The transparent colour of every glyph and of the icon.
KEY = FUCHSIA

# Letters of the pixel drawings below.
LEGEND = {
    '.': KEY, 'k': BLACK, 'm': MAROON, 'g': GREEN, 'o': OLIVE, 'n': NAVY,
    'p': PURPLE, 't': TEAL, 's': SILVER, 'd': GRAY, 'r': RED, 'l': LIME,
    'y': YELLOW, 'b': BLUE, 'a': AQUA, 'w': WHITE,
}

# Colours that vanish in the disabled look: light ones, as on a monochrome
# mask (white, silver, yellow, aqua). The program makes the disabled look of a
# one-part picture by the same rule.
LIGHT = {KEY} | {i for i, (r, g, b) in enumerate(PALETTE) if (r * 11 + g * 16 + b * 5) // 32 >= 160}

class Canvas:
    def __init__(self, width, height, colour=KEY):
        self.width = width
        self.height = height
        self.pixels = [colour] * (width * height)

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = colour

    def paint(self, inside, colour, box=None):
        """Sets every pixel whose centre satisfies inside(px, py)."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        for y in range(y0, y1):
            for x in range(x0, x1):
                if inside(x + 0.5, y + 0.5):
                    c = colour(x, y) if callable(colour) else colour
                    if c is not None:
                        self.set(x, y, c)

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the pixels x0..x1-1, y0..y1-1."""
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        for x in range(x0, x1):
            self.set(x, y0, colour)
            self.set(x, y1 - 1, colour)
        for y in range(y0, y1):
            self.set(x0, y, colour)
            self.set(x1 - 1, y, colour)

    def blit(self, other, dx, dy, skip=KEY):
        for y in range(other.height):
            for x in range(other.width):
                c = other.get(x, y)
                if c != skip:
                    self.set(dx + x, dy + y, c)

    def copy(self):
        c = Canvas(self.width, self.height)
        c.pixels = list(self.pixels)
        return c


def from_rows(rows):
    width = len(rows[0])
    for row in rows:
        if len(row) != width:
            raise ValueError('ragged drawing: %r' % row)
    c = Canvas(width, len(rows))
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            c.set(x, y, LEGEND[ch])
    return c


def side_by_side(*parts):
    out = Canvas(sum(p.width for p in parts), parts[0].height)
    x = 0
    for p in parts:
        out.blit(p, x, 0, skip=None)
        x += p.width
    return out


def in_circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in < (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def near_polyline(points, half_width):
    def inside(x, y):
        return any(segment_distance(x, y, *points[i], *points[i + 1]) <= half_width
                   for i in range(len(points) - 1))
    return inside


def in_polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def box_of(points, margin=0):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs) - margin, min(ys) - margin, max(xs) + margin + 1, max(ys) + margin + 1)


def trace_outline(canvas, colour):
    """Draws the border of everything that is not the key in colour."""
    shape = [[canvas.get(x, y) != KEY for x in range(canvas.width)] for y in range(canvas.height)]

    def filled(x, y):
        return 0 <= x < canvas.width and 0 <= y < canvas.height and shape[y][x]
    for y in range(canvas.height):
        for x in range(canvas.width):
            if shape[y][x] and not all(filled(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                canvas.set(x, y, colour)


def disabled_look(normal):
    """The grey embossed look of a disabled button: dark pixels in gray with a
    white copy one pixel down and right; light pixels vanish."""
    out = Canvas(normal.width, normal.height)
    dark = [[normal.get(x, y) not in LIGHT for x in range(normal.width)]
            for y in range(normal.height)]
    for y in range(normal.height):
        for x in range(normal.width):
            if dark[y][x] and x + 1 < normal.width and y + 1 < normal.height:
                out.set(x + 1, y + 1, WHITE)
    for y in range(normal.height):
        for x in range(normal.width):
            if dark[y][x]:
                out.set(x, y, GRAY)
    return out


def outline_look(normal):
    """The disabled look as an outline: the shape's border in gray, a white
    copy of it one pixel down and right, the inside left open."""
    shape = [[normal.get(x, y) != KEY for x in range(normal.width)] for y in range(normal.height)]

    def filled(x, y):
        return 0 <= x < normal.width and 0 <= y < normal.height and shape[y][x]
    border = [[shape[y][x] and not all(filled(x + dx, y + dy)
                                       for dx in (-1, 0, 1) for dy in (-1, 0, 1))
               for x in range(normal.width)] for y in range(normal.height)]
    out = Canvas(normal.width, normal.height)
    for y in range(normal.height):
        for x in range(normal.width):
            if border[y][x]:
                out.set(x + 1, y + 1, WHITE)
    for y in range(normal.height):
        for x in range(normal.width):
            if border[y][x]:
                out.set(x, y, GRAY)
    return out


# --- button pictures -----------------------------------------------------

SEARCH = [
    "....kkkkk.......",
    "..kkwwaaakk.....",
    ".kwwaaaaaaak....",
    ".kwaaaaaaaak....",
    "kwaaaaaaaaaak...",
    "kwaaaaaaaaaak...",
    "kaaaaaaaaaaak...",
    "kaaaaaaaaaatk...",
    "kaaaaaaaaaatk...",
    ".kaaaaaaaatk....",
    ".kaaaaaaattkk...",
    "..kkttttkkkmrk..",
    "....kkkkkkmrrmk.",
    "..........kmrrmk",
    "...........kmrmk",
    "............kkk.",
]

SAVE = [
    "................",
    "............kk..",
    "...........krrk.",
    "..........kyyk..",
    ".........kyok...",
    "......kkkyokk...",
    ".....kwwkokwwk..",
    "....kwwwwkwwwwk.",
    "....kkkkkwwwwwwk",
    "...kwwwwkwwwwwwk",
    "...kkkkkwwwwwwk.",
    "...kwwwwkwwwwwk.",
    "....kkkkkwwwkk..",
    "...kyok.kkkk....",
    "..kwwk......n...",
    "..kk..nnn.nn.nn.",
]

OK_CHECK = [
    "..................",
    "..................",
    "..................",
    "..............k...",
    ".............kgk..",
    "............kglk..",
    "...........kglgk..",
    "..k.......kglgk...",
    ".kgk.....kglgk....",
    ".kglk...kglgk.....",
    "..kglk.kglgk......",
    "...kglkglgk.......",
    "....kglggk........",
    ".....kgggk........",
    "......kgk.........",
    ".......k..........",
    "..................",
    "..................",
]


def draw_cancel():
    """A red prohibition sign over a black exclamation mark."""
    c = Canvas(16, 16)
    cx, cy = 7.5, 7.5
    c.paint(in_circle(cx, cy, 7.4), RED)
    trace_outline(c, MAROON)
    c.paint(in_circle(cx, cy, 5.5), WHITE)
    # The exclamation mark, drawn first so that the bar lies over it.
    c.rect(7, 2, 9, 10, BLACK)
    c.rect(7, 11, 9, 13, BLACK)
    # The bar from top left to bottom right, inside the ring.
    c.paint(lambda x, y: abs((x - cx) - (y - cy)) <= 1.0 and in_circle(cx, cy, 5.8)(x, y), RED)
    # Row 15 and column 0 stay free: the bottom-left pixel is the key.
    return c


# --- drive pictures --------------------------------------------------------

FLOPPY = [
    "................",
    "................",
    "..kkkkkkkkkkkk..",
    "..knnsssssdnnk..",
    "..knnsskksdnnk..",
    "..knnsskksdnnk..",
    "..knnssssddnnk..",
    "..knnnnnnnnnnk..",
    "..knwwwwwwwwnk..",
    "..knwnnnnnnwnk..",
    "..knwwwwwwwwnk..",
    "..knwnnnnnnwnk..",
    "..knwwwwwwwwnk..",
    "..kkkkkkkkkkkk..",
    "................",
    "................",
]

HARDDISK = [
    "................",
    "................",
    "................",
    "................",
    "................",
    "..wwwwwwwwwwwwk.",
    ".wssssssssssssdk",
    ".wsddddddddddsdk",
    ".wssssssssssssdk",
    ".wssssssssslgsdk",
    ".wssssssssssssdk",
    ".dddddddddddddk.",
    "..kkkkkkkkkkkk..",
    "................",
    "................",
    "................",
]

NETWORK = [
    "................",
    "................",
    "..wwwwwwwwwwwwk.",
    ".wssssssssssssdk",
    ".wsddddddddddsdk",
    ".wssssssssslgsdk",
    ".dddddddddddddk.",
    "..kkkkkkkkkkkk..",
    ".......kd.......",
    ".......kd.......",
    ".......kd.......",
    ".kkkkkkkkkkkkkk.",
    ".ddddddddddddd..",
    ".kd.........kd..",
    ".kd.........kd..",
    "................",
]

RAMDISK = [
    "................",
    "................",
    "................",
    "..kkkkkkkkkkkk..",
    ".kggggggggggggk.",
    ".kgkkkgkkkgkkkgk",
    ".kgkkkgkkkgkkkgk",
    ".kgkkkgkkkgkkkgk",
    ".kgkkkgkkkgkkkgk",
    ".kggggggggggggk.",
    ".kgygygygygygygk",
    ".kgygygygygygygk",
    "..kkkkkkkkkkkkk.",
    "................",
    "................",
    "................",
]


def draw_cdrom():
    """A compact disc: shining silver with the hole in the middle."""
    c = Canvas(16, 16)
    cx, cy = 8.0, 7.5

    def surface(x, y):
        # Light bands around the centre, as a disc reflects.
        a = (math.degrees(math.atan2(y + 0.5 - cy, x + 0.5 - cx)) + 360) % 180
        if a < 25:
            return SILVER
        if a < 50:
            return WHITE
        if a < 70:
            return AQUA
        if a < 95:
            return SILVER
        if a < 120:
            return YELLOW
        if a < 150:
            return WHITE
        return SILVER
    c.paint(in_circle(cx, cy, 7.2), surface)
    trace_outline(c, BLACK)
    c.paint(in_circle(cx, cy, 2.6), GRAY)
    c.paint(in_circle(cx, cy, 1.5), KEY)
    return c


# --- folder pictures -------------------------------------------------------

FOLDER_CLOSED = [
    "................",
    "................",
    "................",
    "..kkkkk.........",
    ".kywyywk........",
    "kyyyyyyykkkkkkk.",
    "kwwwwwwwwwwwwwyk",
    "kwyyyyyyyyyyyyok",
    "kwyyyyyyyyyyyyok",
    "kwyyyyyyyyyyyyok",
    "kwyyyyyyyyyyyyok",
    "kwyyyyyyyyyyyyok",
    "kwyyyyyyyyyyyyok",
    "kooooooooooooook",
    "kkkkkkkkkkkkkkkk",
    "................",
]

FOLDER_OPEN = [
    "................",
    "................",
    "................",
    ".kkkkk..........",
    "kywyywk.........",
    "kwyyyyykkkkkkk..",
    "kwyyyyyyyyyyyok.",
    "kwyykkkkkkkkkkkk",
    "kwykwwwwwwwwwwwk",
    "kwykwyyyyyyyyyk.",
    "kykwyyyyyyyyyyk.",
    "kykwyyyyyyyyyok.",
    "kkwyyyyyyyyyyk..",
    "kkoooooooooook..",
    "kkkkkkkkkkkkkk..",
    "................",
]

FOLDER_CURRENT = [
    "................",
    "................",
    "........kkkkk...",
    ".kkkkk..kwwwwk..",
    "kywyywk.kwkkwwk.",
    "kwyyyyykkwwwwwk.",
    "kwyyyyyyywkkkwk.",
    "kwyykkkkkkkkkkkk",
    "kwykwwwwwwwwwwwk",
    "kwykwyyyyyyyyyk.",
    "kykwyyyyyyyyyyk.",
    "kykwyyyyyyyyyok.",
    "kkwyyyyyyyyyyk..",
    "kkoooooooooook..",
    "kkkkkkkkkkkkkk..",
    "................",
]


# --- the information picture ----------------------------------------------

def draw_info():
    """A magnifying glass over an open folder full of documents, 240 x 180."""
    w, h = 240, 180
    c = Canvas(w, h, WHITE)

    # Solid areas only: the dialog shows the picture shrunk, and a dither
    # would turn into stripes. A white wall, a silver skirting, a teal desk.
    c.rect(0, 108, w, 144, SILVER)
    c.rect(0, 144, w, 146, GRAY)
    c.rect(0, 146, w, 147, BLACK)
    c.rect(0, 147, w, 172, TEAL)
    c.rect(0, 172, w, h, NAVY)

    # The folder's back with its tab, and its shadow on the desk.
    back = [(22, 52), (70, 52), (80, 62), (170, 62), (170, 150), (22, 150)]
    c.paint(in_polygon([(x + 8, y + 6) for x, y in back]), GRAY, box_of(back, 10))
    c.paint(in_polygon(back), BLACK, box_of(back, 2))
    inner = [(24, 54), (69, 54), (79, 64), (168, 64), (168, 148), (24, 148)]
    c.paint(in_polygon(inner), OLIVE, box_of(inner, 2))
    c.paint(in_polygon([(26, 56), (68, 56), (76, 64), (26, 64)]), YELLOW, (24, 54, 80, 66))

    # Three documents standing in the folder, each shifted a little.
    def document(x0, y0, x1, y1, lines):
        c.rect(x0 + 3, y0 + 3, x1 + 3, y1 + 3, GRAY)
        c.rect(x0, y0, x1, y1, WHITE)
        c.frame(x0, y0, x1, y1, BLACK)
        fold = 12
        for i in range(fold):
            for j in range(fold - i):
                c.set(x1 - 1 - j, y0 + i, SILVER if j < fold - i - 1 else BLACK)
        for i in range(fold):
            c.set(x1 - fold + i, y0 + i, BLACK)
            c.set(x1 - 1 - (fold - 1 - i), y0 + fold - 1, BLACK)
        for n, (indent, length, colour) in enumerate(lines):
            y = y0 + 14 + n * 7
            if y + 2 < y1 - 4:
                c.rect(x0 + 8 + indent, y, x0 + 8 + indent + length, y + 3, colour)

    # A coloured heading, then lines of text in gray.
    text = [(0, 62, GRAY), (0, 55, GRAY), (0, 66, GRAY), (0, 30, GRAY),
            (6, 56, GRAY), (0, 64, GRAY), (0, 48, GRAY), (0, 60, GRAY), (0, 22, GRAY),
            (0, 58, GRAY), (0, 52, GRAY)]
    document(40, 30, 128, 130, [(0, 34, MAROON)] + text)
    document(58, 22, 146, 126, [(0, 46, NAVY)] + text[1:] + text[:1])
    document(76, 36, 160, 132, [(0, 38, BLUE)] + text[2:] + text[:2])

    # The folder's front flap, open towards the viewer.
    flap = [(14, 92), (156, 92), (174, 150), (30, 150)]
    c.paint(in_polygon(flap), BLACK, box_of(flap, 2))
    flap_in = [(17, 94), (153, 94), (170, 148), (32, 148)]
    c.paint(in_polygon(flap_in), YELLOW, box_of(flap_in, 2))
    c.paint(in_polygon([(17, 94), (153, 94), (154, 97), (18, 97)]), WHITE, (16, 93, 156, 99))
    c.paint(lambda x, y: in_polygon(flap_in)(x, y) and (y > 141 or x - 153 > (y - 94) * (17 / 54.0) - 4),
            OLIVE, box_of(flap_in, 2))

    # The magnifying glass: its lens enlarges what lies beneath it.
    cx, cy, r = 150.0, 76.0, 46.0
    scene = c.copy()
    zoom = 1.7

    def magnified(x, y):
        sx = int(cx + (x + 0.5 - cx) / zoom)
        sy = int(cy + (y + 0.5 - cy) / zoom)
        colour = scene.get(min(w - 1, max(0, sx)), min(h - 1, max(0, sy)))
        # The glass tints what is white behind it.
        return AQUA if colour == WHITE else colour
    c.paint(in_circle(cx, cy, r), magnified, (cx - r, cy - r, cx + r + 1, cy + r + 1))

    # A glint on the glass, upper left.
    c.paint(lambda x, y: in_ring(cx, cy, r - 6, r - 10)(x, y) and x < cx - 8 and y < cy - 8
            and (x - cx) * (y - cy) > 120, WHITE, (cx - r, cy - r, cx, cy))
    c.paint(lambda x, y: in_circle(cx - 24, cy - 28, 3.2)(x, y), WHITE, (cx - 30, cy - 34, cx - 18, cy - 22))

    # The handle, down to the bottom right, behind the rim.
    angle = math.radians(45)
    ux, uy = math.cos(angle), math.sin(angle)
    start = (cx + ux * (r + 4), cy + uy * (r + 4))
    end = (cx + ux * (r + 58), cy + uy * (r + 58))
    collar_end = (cx + ux * (r + 14), cy + uy * (r + 14))
    c.paint(near_polyline([start, end], 9.0), BLACK, box_of([start, end], 12))
    c.paint(near_polyline([start, end], 7.5), MAROON, box_of([start, end], 12))
    c.paint(lambda x, y: segment_distance(x, y, *start, *end) <= 7.5
            and ((x - start[0]) * uy - (y - start[1]) * ux) < -2.5
            and ((x - start[0]) * uy - (y - start[1]) * ux) > -6.0, RED, box_of([start, end], 12))
    c.paint(near_polyline([start, collar_end], 9.0), BLACK, box_of([start, collar_end], 12))
    c.paint(near_polyline([start, collar_end], 7.5), GRAY, box_of([start, collar_end], 12))
    c.paint(lambda x, y: segment_distance(x, y, *start, *collar_end) <= 7.5
            and ((x - start[0]) * uy - (y - start[1]) * ux) < -1.5, SILVER, box_of([start, collar_end], 12))
    c.paint(lambda x, y: segment_distance(x, y, *start, *collar_end) <= 7.5
            and ((x - start[0]) * uy - (y - start[1]) * ux) < -5.0, WHITE, box_of([start, collar_end], 12))

    # The rim: black edges, silver lit from the upper left, gray below.
    ring_box = (cx - r - 8, cy - r - 8, cx + r + 9, cy + r + 9)
    c.paint(in_ring(cx, cy, r + 7, r), BLACK, ring_box)

    def rim(x, y):
        light = ((cx - x) + (cy - y)) / (r * 1.41)
        if light > 0.55:
            return WHITE
        if light > -0.1:
            return SILVER
        return GRAY
    c.paint(in_ring(cx, cy, r + 5.8, r + 1.2), rim, ring_box)
    return c


# --- the program icon -----------------------------------------------------

ICON32 = [
    "................................",
    "..kkkkkkkkkkkkkkkkk.............",
    "..kwwwwwwwwwwwwwwwkk............",
    "..kwwwwwwwwwwwwwwwksk...........",
    "..kwnnnnnnnnnwwwwwksskk.........",
    "..kwwwwwwwwwwwwwwwkkkkk.........",
    "..kwddddddddddddwwwwwwk.........",
    "..kwwwwwwwwwwwwwwwwwwwk.........",
    "..kwddddddddddddddddwwk.........",
    "..kwwwwwwwwwwwwwwwwwwwk.........",
    "..kwddddddddddkkkkkkwwk.........",
    "..kwwwwwwwwwkkaawaaakk..........",
    "..kwddddddkkaawwaaaaaakk........",
    "..kwwwwwwkaawwaaaaaaaaak........",
    "..kwdddddkawaaaaaaaaaaak........",
    "..kwwwwwkawaaaaaaaaaaaaak.......",
    "..kwddddkaddddddddddddaak.......",
    "..kwwwwwkaddddddddddddatk.......",
    "..kwddddkaaaaaaaaaaaaaatk.......",
    "..kwwwwwkaddddddddaaaaatk.......",
    "..kwdddddkddddddddaaaatk........",
    "..kwwwwwwkaaaaaaaaaaattk........",
    "..kwddddddkkaaaaaaattkkk........",
    "..kwwwwwwwwwkkttttkkkmmk........",
    "..kkkkkkkkkkkkkkkkkkmrrmk.......",
    "......................kmrrmk....",
    ".......................kmrrmk...",
    "........................kmrrmk..",
    ".........................kmrrmk.",
    "..........................kmmmk.",
    "...........................kkk..",
    "................................",
]

ICON16 = [
    "................",
    ".kkkkkkkkk......",
    ".kwwwwwwwkk.....",
    ".kwnnnnwwksk....",
    ".kwwwwwwwkkk....",
    ".kwdddkkkkwk....",
    ".kwwwkawaakk....",
    ".kwddkwaaaak....",
    ".kwwkaaaaaatk...",
    ".kwdkaaaaaatk...",
    ".kwwkaaaaatk....",
    ".kkkkkttttkmk...",
    "......kkkkkmrk..",
    "..........kmrk..",
    "...........kmk..",
    "............k...",
]


def scaled(canvas, size):
    out = Canvas(size, size)
    for y in range(size):
        for x in range(size):
            out.set(x, y, canvas.get(x * canvas.width // size, y * canvas.height // size))
    return out


# --- writers ---------------------------------------------------------------

def bmp_bytes(canvas):
    row = ((canvas.width * 4 + 31) // 32) * 4
    image = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        line = bytearray(row)
        for x in range(canvas.width):
            c = canvas.get(x, y)
            line[x // 2] |= (c << 4) if x % 2 == 0 else c
        image += line
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(image), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.width, canvas.height, 1, 4, 0,
                       len(image), 3780, 3780, 16, 0)
    return header + info + palette + bytes(image)


def png_bytes(canvas, transparent=KEY, scale=1):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    width, height = canvas.width * scale, canvas.height * scale
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        line = bytearray((width + 1) // 2)
        for x in range(width):
            c = canvas.get(x // scale, y // scale)
            line[x // 2] |= (c << 4) if x % 2 == 0 else c
        raw += line
    alpha = bytes(0 if i == transparent else 255 for i in range(16)) if transparent is not None else None
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 4, 3, 0, 0, 0))
            + chunk(b'PLTE', b''.join(bytes(rgb) for rgb in PALETTE))
            + (chunk(b'tRNS', alpha) if alpha else b'')
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9))
            + chunk(b'IEND', b''))


def pictures():
    """Every file under resources/ with its drawing; BMP or PNG by its name."""
    search = from_rows(SEARCH)
    save = from_rows(SAVE)
    cancel = draw_cancel()
    ok = from_rows(OK_CHECK)
    icon32 = from_rows(ICON32)
    return [
        ('pictures/search.bmp', side_by_side(search, disabled_look(search))),
        ('pictures/save.bmp', side_by_side(save, disabled_look(save))),
        ('pictures/cancel.bmp', side_by_side(cancel, disabled_look(cancel))),
        ('pictures/ok.bmp', side_by_side(ok, outline_look(ok))),
        ('pictures/info.bmp', draw_info()),
        ('pictures/floppy.bmp', from_rows(FLOPPY)),
        ('pictures/harddisk.bmp', from_rows(HARDDISK)),
        ('pictures/network.bmp', from_rows(NETWORK)),
        ('pictures/cdrom.bmp', draw_cdrom()),
        ('pictures/ramdisk.bmp', from_rows(RAMDISK)),
        ('pictures/folder_open.bmp', from_rows(FOLDER_OPEN)),
        ('pictures/folder_closed.bmp', from_rows(FOLDER_CLOSED)),
        ('pictures/folder_current.bmp', from_rows(FOLDER_CURRENT)),
        ('icons/quendrix-16.png', from_rows(ICON16)),
        ('icons/quendrix-32.png', icon32),
        ('icons/quendrix-48.png', scaled(icon32, 48)),
        ('icons/quendrix-64.png', scaled(icon32, 64)),
        ('icons/quendrix-128.png', scaled(icon32, 128)),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--preview', metavar='DIR',
                        help='also write each picture enlarged eight times as PNG into DIR')
    args = parser.parse_args()
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'resources')
    for name, canvas in pictures():
        if canvas.pixels[(canvas.height - 1) * canvas.width] != KEY and name != 'pictures/info.bmp':
            sys.exit('%s: the bottom-left pixel must be the transparent colour' % name)
        path = os.path.normpath(os.path.join(top, name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = bmp_bytes(canvas) if name.endswith('.bmp') else png_bytes(canvas)
        with open(path, 'wb') as f:
            f.write(data)
        if args.preview:
            os.makedirs(args.preview, exist_ok=True)
            big = os.path.join(args.preview, os.path.basename(name).rsplit('.', 1)[0] + '.png')
            factor = 2 if canvas.width > 100 else 8
            # The key shown as the button face, as the pictures appear on screen.
            shown = Canvas(canvas.width, canvas.height)
            shown.pixels = [SILVER if p == KEY else p for p in canvas.pixels]
            with open(big, 'wb') as f:
                f.write(png_bytes(shown, transparent=None, scale=factor))
        print('%-32s %3d x %3d  %6d bytes' % (name, canvas.width, canvas.height, len(data)))


if __name__ == '__main__':
    main()
