# Writes a few well-formed ID3v2 tags as the starting corpus of fuzz_id3v2_tag:
# v2.3 and v2.4 tags with text, comment, user text and URL frames, a compressed
# frame and padding. Usage: python3 fuzz/make_seeds.py CORPUS_FOLDER
import os
import struct
import sys
import zlib


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame(major, fid, content, flags=b"\x00\x00"):
    size = syncsafe(len(content)) if major == 4 else struct.pack(">I", len(content))
    return fid.encode() + size + flags + content


def tag(major, frames, padding=16):
    body = b"".join(frames) + bytes(padding)
    return b"ID3" + bytes([major, 0, 0]) + syncsafe(len(body)) + body + b"\xff\xfb\x90\x00"


def seeds():
    u16 = lambda s: b"\xff\xfe" + s.encode("utf-16-le")
    for major in (3, 4):
        text = b"\x00Title\x00Second"
        compressed_size = syncsafe(len(text)) if major == 4 else struct.pack(">I", len(text))
        zflags = b"\x00\x09" if major == 4 else b"\x00\x80"
        yield tag(major, [
            frame(major, "TIT2", text),
            frame(major, "TPE1", b"\x01" + u16("Artist") + b"\x00\x00"),
            frame(major, "TALB", b"\x03Alb\xc3\xa9um"),
            frame(major, "COMM", b"\x01eng" + u16("d") + b"\x00\x00" + u16("comment\r\n")),
            frame(major, "TXXX", b"\x00key\x00value"),
            frame(major, "WXXX", b"\x00home\x00http://example.org/"),
            frame(major, "WCOM", b"http://shop.example/"),
            frame(major, "TCON", compressed_size + zlib.compress(text), zflags),
        ])


folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for i, data in enumerate(seeds()):
    with open(os.path.join(folder, f"seed{i}"), "wb") as f:
        f.write(data)
