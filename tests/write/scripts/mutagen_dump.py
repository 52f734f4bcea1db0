#!/usr/bin/python3
# Prints the ID3v2 frames (and the ID3v1 trailer) of an MP3 file as mutagen
# reads them, one sorted line per value group, for the tag writer tests:
#   Text: ID=value|value   COMM/USLT: ID[lang:desc]=text   TXXX: TXXX[desc]=v|v
#   WXXX: WXXX[desc]=url   URL frames: ID=url   plus "version=2.x" and v1 fields.
import sys
import mutagen.id3 as id3


def main(path):
    tag = id3.ID3(path, translate=False, load_v1=False)
    lines = ["version=2.%d" % tag.version[1]]
    for frame in tag.values():
        name = type(frame).__name__
        if name in ("COMM", "USLT"):
            text = frame.text if name == "USLT" else "|".join(frame.text)
            lines.append("%s[%s:%s]=%s" % (name, frame.lang, frame.desc, text))
        elif name == "TXXX":
            lines.append("TXXX[%s]=%s" % (frame.desc, "|".join(frame.text)))
        elif name == "WXXX":
            lines.append("WXXX[%s]=%s" % (frame.desc, frame.url))
        elif name.startswith("W"):
            lines.append("%s=%s" % (name, frame.url))
        elif name == "IPLS":
            lines.append("IPLS=%s" % "|".join("%s|%s" % tuple(p) for p in frame.people))
        elif name.startswith("T"):
            lines.append("%s=%s" % (name, "|".join(str(t) for t in frame.text)))
        else:
            lines.append("%s:%d" % (name, len(frame._writeData())))
    with open(path, "rb") as f:
        f.seek(-128, 2)
        trailer = f.read(128)
    if trailer[:3] == b"TAG":
        v1 = id3.ParseID3v1(trailer)
        for key in sorted(v1):
            lines.append("v1 %s=%s" % (key, v1[key]))
    for line in sorted(lines):
        print(line)


main(sys.argv[1])
