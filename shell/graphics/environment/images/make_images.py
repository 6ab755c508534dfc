#!/usr/bin/env python3
"""Writes the painting tool's four interface pictures (ImageDatas) beside this script: a soft
round brush mask, the on and off states of a button, and a tileable value noise. Standard library
only; the output is deterministic, so running it again changes nothing."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(path, width, height, channels, pixel):
    kind = {1: 0, 2: 4, 4: 6}[channels]  # grey, grey + alpha, RGBA
    rows = b"".join(b"\0" + bytes(v for x in range(width) for v in pixel(x, y)) for y in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def brush(x, y):
    d = math.hypot(x - 15.5, y - 15.5) / 16.0
    a = max(0.0, min(1.0, 1.0 - d)) ** 1.5
    return (255, int(a * 255 + 0.5))


def button(on):
    def pixel(x, y):
        edge = x in (0, 7) or y in (0, 7)
        if on:
            return (40, 160, 60, 255) if not edge else (20, 90, 30, 255)
        return (90, 90, 90, 255) if not edge else (50, 50, 50, 255)
    return pixel


def noise_table(size, seed):
    state = seed
    table = []
    for _ in range(size * size):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        table.append((state >> 8) / float(1 << 23))
    return table


def noise(size=64, cells=8):
    table = noise_table(cells, 20261225)

    def value(i, j):
        return table[(j % cells) * cells + (i % cells)]

    def pixel(x, y):
        fx, fy = x * cells / size, y * cells / size
        i, j = int(fx), int(fy)
        tx, ty = fx - i, fy - j
        sx, sy = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        top = value(i, j) * (1 - sx) + value(i + 1, j) * sx
        bottom = value(i, j + 1) * (1 - sx) + value(i + 1, j + 1) * sx
        return (int((top * (1 - sy) + bottom * sy) * 255 + 0.5),)
    return pixel


png(os.path.join(HERE, "brush-mask.png"), 32, 32, 2, brush)
png(os.path.join(HERE, "button-on.png"), 8, 8, 4, button(True))
png(os.path.join(HERE, "button-off.png"), 8, 8, 4, button(False))
png(os.path.join(HERE, "noise.png"), 64, 64, 1, noise())
