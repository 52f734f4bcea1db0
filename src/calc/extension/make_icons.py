#!/usr/bin/python3
# Draws the extension's own toolbar and menu icons: for each command a rounded
# tile in the command's colour with the command's keytip letter, as PNG files
# of 16 and 26 pixels (ICONS_DIR/kzrTAG<id>_<size>.png).
# Usage: make_icons.py ICONS_DIR
import os
import struct
import sys
import zlib

# The keytip letters, 5 x 7 pixels each.
GLYPHS = {
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "W": ["10001", "10001", "10001", "10101", "10101", "11011", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01110"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
}
# CommandId: (keytip, tile colour). Reading, writing and playlists in blues and
# greens, the viewer commands in ambers, help in greys.
COMMANDS = {
    0: ("R", (0x1f, 0x6f, 0xb5)), 1: ("M", (0x2e, 0x8b, 0x57)), 3: ("W", (0xc0, 0x39, 0x2b)),
    4: ("I", (0x6c, 0x3e, 0xa8)), 5: ("O", (0x55, 0x5d, 0x66)), 6: ("P", (0xd3, 0x7a, 0x0c)),
    7: ("F", (0xb8, 0x86, 0x0b)), 8: ("G", (0x7f, 0x8c, 0x2a)), 9: ("N", (0x1a, 0x8c, 0x8c)),
    10: ("H", (0x44, 0x55, 0x66)), 11: ("A", (0x66, 0x66, 0x77)),
}


def png(size, pixels):
    """A PNG file of size x size RGBA pixels (rows of (r, g, b, a))."""
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon(size, letter, colour):
    scale = max(1, (size - 4) // 8)
    glyph_w, glyph_h = 5 * scale, 7 * scale
    left, top = (size - glyph_w) // 2, (size - glyph_h) // 2
    radius = max(2, size // 5)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            # Outside the rounded corners: transparent.
            cx = min(max(x, radius), size - 1 - radius)
            cy = min(max(y, radius), size - 1 - radius)
            if (x - cx) ** 2 + (y - cy) ** 2 > radius ** 2:
                row.append((0, 0, 0, 0))
                continue
            gx, gy = (x - left) // scale, (y - top) // scale
            inside = 0 <= x - left < glyph_w and 0 <= y - top < glyph_h
            if inside and GLYPHS[letter][gy][gx] == "1":
                row.append((255, 255, 255, 255))
            else:
                row.append(colour + (255,))
        rows.append(row)
    return png(size, rows)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for command, (letter, colour) in COMMANDS.items():
        for size in (16, 26):
            with open(os.path.join(out, "kzrTAG%d_%d.png" % (command, size)), "wb") as f:
                f.write(icon(size, letter, colour))


if __name__ == "__main__":
    main()
