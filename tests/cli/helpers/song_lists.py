"""Real songs for the command-line tests and trials of Write (lame, tagged by
mutagen), the columns of a list workbook, and each song's view (both tags, the
audio bytes' hash) that tells its old content from its new one after a Write.

As a program (Debian's /usr/bin/python3, which has mutagen and openpyxl):
  song_lists.py tone OUT.wav SAMPLES DIVISOR  a mono tone
  song_lists.py make FOLDER COUNT             songNNN.mp3: every tenth with room in its
                                              tag (written in place), the others without
                                              (rewritten), the even ones of those with an
                                              ID3v1 trailer
  song_lists.py edit LIST.xlsx                a new title in every row; a new ID3v1 title
                                              where the song has a trailer
  song_lists.py views FOLDER                  the views of a folder's files, as JSON
  song_lists.py judge OLD.json NEW.json FOLDER [LIST.xlsx]
                                              each song old, new, in between or without its
                                              name (and then whether any file still holds it);
                                              files left behind; songs the list shows: one
                                              JSON line, exit status 1 on any problem
"""
import hashlib
import json
import math
import os
import struct
import subprocess
import sys
import wave


def write_tone(path, samples, divisor):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(i / divisor))) for i in range(samples)))


def rewritten(n):
    return n % 10 != 0


def has_trailer(n):
    return rewritten(n) and n % 2 == 0


def song_number(path):
    return int(os.path.basename(path)[4:-4])


def make_songs(folder, count):
    from mutagen.id3 import ID3, TIT2, TPE1
    os.makedirs(folder, exist_ok=True)
    tones = []
    for k in range(4):
        tones.append(os.path.join(folder, f".tone{k}.wav"))
        write_tone(tones[-1], 30000, 13 + 4 * k)
    for n in range(1, count + 1):
        path = os.path.join(folder, f"song{n:03d}.mp3")
        subprocess.run(["lame", "--quiet", "-b", str((96, 128, 160)[n % 3]), tones[n % 4], path], check=True)
        tags = ID3()
        tags.add(TIT2(encoding=3, text=f"Old {n}"))
        tags.add(TPE1(encoding=3, text="Artist"))
        padding = 0 if rewritten(n) else 2000
        tags.save(path, v2_version=3, v1=2 if has_trailer(n) else 0, padding=lambda info, p=padding: p)
    for tone in tones:
        os.remove(tone)


def columns(workbook):
    """The list sheet's columns (1-based) by defined name: kzr_FileNameFull, v2_TIT2, v1_Title, ..."""
    import openpyxl
    names = {d.name: d.attr_text for d in workbook.defined_names.definedName if d.localSheetId == 0}
    return {n: openpyxl.utils.column_index_from_string(ref.split("!")[1].split(":")[0].replace("$", ""))
            for n, ref in names.items() if n not in ("kzr_List", "kzr_Header")}


def listed_rows(workbook):
    """(row, full path) of every row of the first sheet that names a file."""
    col = columns(workbook)["kzr_FileNameFull"]
    ws = workbook.worksheets[0]
    return [(r, ws.cell(r, col).value) for r in range(4, ws.max_row + 1) if ws.cell(r, col).value]


def edit_list(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    col = columns(wb)
    for r, full in listed_rows(wb):
        n = song_number(full)
        ws.cell(r, col["v2_TIT2"]).value = f"New title of song {n}"
        if has_trailer(n):  # both tags of a rewritten song change
            ws.cell(r, col["v1_Title"]).value = f"new v1 {n}"
    wb.save(path)


def view(path):
    """What a song holds: the ID3v2 frames, the ID3v1 trailer, the audio bytes' hash."""
    from mutagen.id3 import ID3, ID3NoHeaderError
    data = open(path, "rb").read()
    try:
        v2 = sorted((k, str(v)) for k, v in ID3(path, load_v1=False).items())
    except ID3NoHeaderError:
        v2 = None
    start = 0
    if data[:3] == b"ID3":
        s = data[6:10]
        start = 10 + (s[0] << 21 | s[1] << 14 | s[2] << 7 | s[3])
    end = len(data) - 128 if len(data) - 128 >= start and data[-128:-125] == b"TAG" else len(data)
    v1 = data[end:].hex() if end < len(data) else None
    return {"v2": v2, "v1": v1, "audio": hashlib.sha256(data[start:end]).hexdigest()}


def views(folder):
    return {f: view(os.path.join(folder, f)) for f in sorted(os.listdir(folder))}


def judge(old, new, folder, listpath=None):
    now = json.loads(json.dumps(views(folder)))  # in the form the saved views have
    report = {"old": 0, "new": 0, "between": [], "nameless": [], "lost": [],
              "left": sorted(n for n in now if n not in old)}
    for name in old:
        if name not in now:
            report["nameless"].append(name)
            # Under another name (a side file), the song's old or new content may still be whole.
            if not any(v in (old[name], new[name]) for v in now.values()):
                report["lost"].append(name)
        elif now[name] == old[name]:
            report["old"] += 1
        elif now[name] == new[name]:
            report["new"] += 1
        else:
            report["between"].append(name)
    report["songs"] = len(old)
    ok = not report["between"] and not report["nameless"] and not report["left"]
    if listpath:
        import openpyxl
        report["listed"] = len(listed_rows(openpyxl.load_workbook(listpath)))
        ok = ok and report["listed"] == len(old)
    return report, ok


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "tone":
        write_tone(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
    elif command == "make":
        make_songs(sys.argv[2], int(sys.argv[3]))
    elif command == "edit":
        edit_list(sys.argv[2])
    elif command == "views":
        print(json.dumps(views(sys.argv[2])))
    elif command == "judge":
        old, new = (json.load(open(p)) for p in sys.argv[2:4])
        report, ok = judge(old, new, sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else None)
        print(json.dumps(report))
        sys.exit(0 if ok else 1)
    else:
        sys.exit(f"unknown command {command}")
