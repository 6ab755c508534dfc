#!/usr/bin/env python3
"""Writes the demo's generated files (run from this folder; the output is committed):
the launcher pictures, the UI atlas, the effects scene's fire sheet, and the game protocol's descriptor set for the scripts."""
import struct, subprocess, zlib

def png(path, w, h, pixel):
    rows = []
    for y in range(h):
        rows.append(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))

# A night-blue vertical gradient behind the update window.
png("builtin/Loading1.png", 64, 36, lambda x, y: (10 + y, 20 + y * 2, 60 + y * 3, 255))
# A gold disc on transparency.
png("builtin/HotFixLogo.png", 32, 32,
    lambda x, y: (250, 200, 40, 255) if (x - 15.5) ** 2 + (y - 15.5) ** 2 < 14 ** 2 else (0, 0, 0, 0))
# Two 8x8 cells: a green button and a red title.
png("content/tex/ui/ui.png", 16, 8, lambda x, y: (40, 180, 90, 255) if x < 8 else (200, 50, 50, 255))

# The fire's flip-book: 4 x 2 tiles of 32 x 32 (tile 0 at the bottom left, as the sheet
# animations count), a soft flame that shrinks and reddens from tile to tile.
def fire(x, y):
    tile = (x // 32) + 4 * (1 - y // 32)  # PNG rows run top down; the bottom row holds tiles 0..3
    u, v = (x % 32 - 15.5) / 16.0, (y % 32 - 15.5) / 16.0
    r = 0.9 - 0.08 * tile
    d = (u * u + (v * 1.4 + 0.2) ** 2) ** 0.5 / r
    a = max(0.0, 1.0 - d) ** 1.5
    heat = 1.0 - tile / 8.0
    # Colour already times coverage: drawn added or opaque, the tile's edge is dark.
    return (int(255 * a), int((120 + 130 * heat) * a), int(40 * heat * a), int(255 * a))
png("scenes/textures/fire-sheet.png", 128, 64, fire)

# Four frames of water caustics for the scenes' UnderWater: bright lines where tiling cells meet,
# the cells drifting from frame to frame.
import math
def caustic(frame):
    points = [((i * 0.618 + 0.13 * math.sin(frame * 1.57 + i)) % 1.0, (i * 0.382 + 0.13 * math.cos(frame * 1.57 + i * 2)) % 1.0)
              for i in range(9)]
    def pixel(x, y):
        u, v = x / 64.0, y / 64.0
        d = sorted(min((u - px + ox) ** 2 + (v - py + oy) ** 2 for ox in (-1, 0, 1) for oy in (-1, 0, 1)) ** 0.5
                   for px, py in points)
        edge = max(0.0, 1.0 - (d[1] - d[0]) * 9.0) ** 2
        c = int(40 + 215 * edge)
        return (c, c, c, 255)
    return pixel
for f in range(4):
    png("scenes/textures/caustic-%d.png" % f, 64, 64, caustic(f))

subprocess.run(["protoc", "--proto_path=proto", "--include_imports",
                "--descriptor_set_out=scripts/config/game.pb", "game.proto"], check=True)
