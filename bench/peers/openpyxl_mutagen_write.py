#!/usr/bin/python3
# The Write job done with openpyxl and mutagen: open a saved list, and for every
# row put its "Title v2" and "Comment v2" cells into the file named in "Full
# file name" (TIT2 and an English COMM), keeping the tag's version. The peer of
# `tagwell write LIST --all` in bench/speed_table.sh. Usage: LIST.xlsx
import sys
import openpyxl
from mutagen.id3 import ID3, TIT2, COMM

book = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = book.active.iter_rows(values_only=True)
columns = None
for row in rows:
    if row and "Full file name" in row:
        columns = {name: i for i, name in enumerate(row) if name}
        break
path_at, title_at, comment_at = columns["Full file name"], columns["Title v2"], columns["Comment v2"]
for row in rows:
    if not row or not row[path_at]:
        continue
    tags = ID3(row[path_at])
    version = tags.version[1]
    tags.setall("TIT2", [TIT2(encoding=3, text=[row[title_at] or ""])])
    tags.setall("COMM", [COMM(encoding=3, lang="eng", desc="", text=[row[comment_at] or ""])])
    tags.save(row[path_at], v2_version=3 if version == 3 else 4)
