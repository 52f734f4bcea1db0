#!/usr/bin/python3
# Prints the ID3v2 frames of an MP3 file as eyeD3 reads them, in the line form
# of mutagen_dump.py, for the tag writer tests.
import sys
import logging
import eyed3
import eyed3.id3

logging.getLogger("eyed3").setLevel(logging.ERROR)


def main(path):
    tag = eyed3.id3.Tag()
    if not tag.parse(path, eyed3.id3.ID3_V2):
        print("no tag")
        return
    lines = ["version=2.%d" % tag.version[1]]
    for frames in tag.frame_set.values():
        for frame in frames:
            fid = frame.id.decode("ascii")
            if fid in ("COMM", "USLT"):
                lines.append("%s[%s:%s]=%s" % (fid, frame.lang.decode("latin-1"), frame.description, frame.text))
            elif fid == "TXXX":
                lines.append("TXXX[%s]=%s" % (frame.description, frame.text))
            elif fid == "WXXX":
                lines.append("WXXX[%s]=%s" % (frame.description, frame.url))
            elif fid.startswith("W"):
                lines.append("%s=%s" % (fid, frame.url))
            elif fid.startswith("T"):
                lines.append("%s=%s" % (fid, frame.text))
            else:
                lines.append("%s:%d" % (fid, len(frame.data)))
    for line in sorted(lines):
        print(line)


main(sys.argv[1])
