#!/usr/bin/python3
# The Read job done with mutagen and openpyxl: every .mp3 under a folder, one
# row of file facts, audio properties, ID3v1 and ID3v2 frame columns, saved as
# .xlsx. The peer of `tagwell read` in bench/read_command.sh.
import os, sys, time
import openpyxl
from mutagen.mp3 import MP3
from mutagen.id3 import ID3NoHeaderError

root, out = sys.argv[1], sys.argv[2]
frames = ["TIT2", "TALB", "TPE1", "TPE2", "TRCK", "TPOS", "TCON", "TDRC", "TYER", "COMM", "TCOM", "TENC", "WXXX"]
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Full file name", "File name", "File size", "Modified", "Duration", "BitRate", "SRate", "Mode", "v2"]
          + frames)
for folder, dirs, files in os.walk(root):
    for name in files:
        if not name.lower().endswith(".mp3"):
            continue
        path = os.path.join(folder, name)
        st = os.stat(path)
        try:
            audio = MP3(path)
        except Exception:
            ws.append([path, name[:-4], st.st_size])
            continue
        tags = audio.tags
        row = [path, name[:-4], st.st_size, time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(st.st_mtime)),
               audio.info.length, audio.info.bitrate // 1000, audio.info.sample_rate, audio.info.mode,
               "v2.%d" % tags.version[1] if tags else None]
        for f in frames:
            values = tags.getall(f) if tags else []
            row.append("\n".join(str(v) for v in values) if values else None)
        ws.append(row)
wb.save(out)
