#!/usr/bin/env python3
"""Draws the demo's texture page (64 x 32) and prints it as demo.game's
`textures` block, one row of pixels a word: run it and paste its output there.

  0..63 x 0..15   spr_ball, four 16 x 16 frames: a disc whose stripe turns
  0..31 x 16..31  spr_spinner, two 16 x 16 frames: a four-pointed star
  32..47 x 16..31 spr_floor: a 16 x 16 floor tile
  48..63 x 16..31 spr_frame: a 16 x 16 framed panel
"""
import math

W, H = 64, 32
page = [[(0, 0, 0, 0)] * W for _ in range(H)]


def ball(frame):
    turn = frame * math.pi / 4
    for y in range(16):
        for x in range(16):
            dx, dy = x - 7.5, y - 7.5
            if dx * dx + dy * dy > 7.2 * 7.2:
                continue
            # distance from a line through the centre, turned by the frame
            d = abs(dx * math.sin(turn) - dy * math.cos(turn))
            colour = (250, 220, 60, 255) if d < 2.0 else (220, 70, 40, 255)
            if dx * dx + dy * dy > 6.2 * 6.2:
                colour = (120, 30, 20, 255)
            page[y][frame * 16 + x] = colour


def spinner(frame):
    fill = (80, 200, 255, 255) if frame == 0 else (140, 255, 160, 255)
    for y in range(16):
        for x in range(16):
            dx, dy = abs(x - 7.5), abs(y - 7.5)
            if dx * dy < 6.0 and dx < 7.5 and dy < 7.5:
                page[16 + y][frame * 16 + x] = fill if dx + dy > 2 else (255, 255, 255, 255)


def floor():
    for y in range(16):
        for x in range(16):
            light = ((x // 8) + (y // 8)) % 2 == 0
            base = (46, 60, 84) if light else (38, 50, 70)
            if x % 8 == 0 or y % 8 == 0:
                base = (30, 40, 56)
            page[16 + y][32 + x] = base + (255,)


def panel():
    for y in range(16):
        for x in range(16):
            edge = x in (0, 15) or y in (0, 15)
            page[16 + y][48 + x] = (230, 230, 240, 255) if edge else (20, 24, 40, 200)


for f in range(4):
    ball(f)
for f in range(2):
    spinner(f)
floor()
panel()

# A statement ends at its line's end: the pixels go on one line.
rows = " ".join("".join("%02X%02X%02X%02X" % p for p in row) for row in page)
print("textures { texture { png %d %d %s } }" % (W, H, rows))
