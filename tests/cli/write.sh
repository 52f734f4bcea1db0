#!/usr/bin/env bash
# Write end to end: real MP3 files (lame, tagged by mid3v2) are read into a list
# workbook, cells are edited by an independent program (openpyxl) as a user's
# spreadsheet would, and `tagwell write` puts them back. mutagen then reads the
# tags, the audio bytes are compared, and openpyxl reads the results in the rows.
# Exits 77 (skipped) when lame or Debian's python3 with mutagen/openpyxl is missing.
set -u
tagwell="$1"
here=$(cd "$(dirname "$0")/../.." && pwd)
command -v lame >/dev/null || { echo "lame missing: skipped"; exit 77; }
/usr/bin/python3 -c "import mutagen, openpyxl" 2>/dev/null || { echo "mutagen/openpyxl missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
export TAGWELL_STATE_DIR="$work/state"
music="$work/music"
mkdir -p "$music/album"

/usr/bin/python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(i / 20))) for i in range(44100)))
PY
for n in one two three four; do
  lame --quiet -b 128 "$work/tone.wav" "$music/album/$n.mp3" || { echo "FAIL: lame"; exit 1; }
done
# Tags of both versions; the first file's tag has no room to spare, so it is rewritten.
/usr/bin/python3 - "$music/album" <<'PY' || { echo "FAIL: tagging"; exit 1; }
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, COMM
folder = sys.argv[1]
def tag(name, frames, version, padding):
    tags = ID3()
    for f in frames:
        tags.add(f)
    tags.save(f"{folder}/{name}.mp3", v2_version=version, padding=lambda info: padding)
tag("one", [TIT2(encoding=1, text="Old one"), TPE1(encoding=1, text="Artist"), TALB(encoding=1, text="Album"),
            TRCK(encoding=1, text="1")], 3, 0)
tag("two", [TIT2(encoding=3, text="Old two"), TPE1(encoding=3, text="Artist"),
            COMM(encoding=3, lang="eng", desc="", text="old comment")], 4, 1024)
tag("three", [TIT2(encoding=3, text="Old three")], 4, 1024)
tag("four", [TIT2(encoding=3, text="Old four")], 4, 1024)
PY

# The audio between the ID3v2 tag and the ID3v1 trailer, hashed.
audio_hash() {
  /usr/bin/python3 - "$1" <<'PY'
import hashlib, sys
data = open(sys.argv[1], "rb").read()
start = 0
if data[:3] == b"ID3":
    s = data[6:10]
    start = 10 + (s[0] << 21 | s[1] << 14 | s[2] << 7 | s[3])
end = len(data) - 128 if data[-128:-125] == b"TAG" else len(data)
print(hashlib.sha256(data[start:end]).hexdigest())
PY
}
before_one=$(audio_hash "$music/album/one.mp3")
before_four=$(audio_hash "$music/album/four.mp3")

"$tagwell" read "$music" -o "$work/list.xlsx" 2>"$work/err" || { echo "FAIL: read"; cat "$work/err"; exit 1; }

# A user's edits, saved by another program.
/usr/bin/python3 - "$work/list.xlsx" <<'PY' || { echo "FAIL: editing the list"; exit 1; }
import sys, openpyxl
path = sys.argv[1]
wb = openpyxl.load_workbook(path)
ws = wb.worksheets[0]
names = {d.name: d.attr_text for d in wb.defined_names.definedName if d.localSheetId == 0}
col = {n: openpyxl.utils.column_index_from_string(ref.split("!")[1].split(":")[0].replace("$", ""))
       for n, ref in names.items() if n not in ("kzr_List", "kzr_Header")}
rows = {}
for r in range(4, ws.max_row + 1):
    full = ws.cell(r, col["kzr_FileNameFull"]).value
    if full:
        rows[full.rsplit("/", 1)[1]] = r
ws.cell(rows["one.mp3"], col["v2_TIT2"]).value = "New title \u00e9\u4e2d"
ws.cell(rows["one.mp3"], col["v2_COMM"]).value = "A comment written in the sheet"
ws.cell(rows["two.mp3"], col["v2_TIT2"]).value = "Second"
ws.cell(rows["three.mp3"], col["kzr_FileNameOnly"]).value = "moved/three renamed"
ws.cell(rows["four.mp3"], col["v1_"]).value = "ID3v1.1"
ws.cell(rows["four.mp3"], col["v1_Title"]).value = "v1 title"
ws.cell(rows["four.mp3"], col["v1_Track"]).value = 7
wb.save(path)
PY

"$tagwell" write "$work/list.xlsx" --all 2>"$work/err" || { echo "FAIL: write"; cat "$work/err"; exit 1; }

/usr/bin/python3 - "$music" "$work/list.xlsx" <<'PY' || exit 1
import sys, os, openpyxl
from mutagen.id3 import ID3
from mutagen.mp3 import MP3
music, listpath = sys.argv[1], sys.argv[2]
fails = []
def check(cond, what):
    if not cond: fails.append(what)
one = ID3(f"{music}/album/one.mp3")
check(str(one["TIT2"]) == "New title \u00e9\u4e2d", f"one TIT2 {one.get('TIT2')}")
comments = [str(c) for c in one.getall("COMM")]
check("A comment written in the sheet" in comments, f"one COMM {comments}")
check(str(one["TALB"]) == "Album" and str(one["TPE1"]) == "Artist", "one kept frames")
check(one.version[:2] == (2, 3), f"one version {one.version}")
two = ID3(f"{music}/album/two.mp3")
check(str(two["TIT2"]) == "Second", "two TIT2")
check(not os.path.exists(f"{music}/album/three.mp3"), "three still at its old name")
check(os.path.exists(f"{music}/album/moved/three renamed.mp3"), "three not moved")
if os.path.exists(f"{music}/album/moved/three renamed.mp3"):
    check(str(ID3(f"{music}/album/moved/three renamed.mp3")["TIT2"]) == "Old three", "three's tag")
data = open(f"{music}/album/four.mp3", "rb").read()
check(data[-128:-125] == b"TAG" and data[-125:-117] == b"v1 title", "four ID3v1 title")
check(data[-3] == 0 and data[-2] == 7, "four ID3v1.1 track")
for name in ("one", "two", "four"):
    MP3(f"{music}/album/{name}.mp3")  # still parses as MPEG audio
for leftover in ("one.OLD", "one.KZR"):
    check(not os.path.exists(f"{music}/album/{leftover}"), f"{leftover} left behind")

wb = openpyxl.load_workbook(listpath)
ws = wb.worksheets[0]
names = {d.name: d.attr_text for d in wb.defined_names.definedName if d.localSheetId == 0}
col = {n: openpyxl.utils.column_index_from_string(ref.split("!")[1].split(":")[0].replace("$", ""))
       for n, ref in names.items() if n not in ("kzr_List", "kzr_Header")}
rows = {}
for r in range(4, ws.max_row + 1):
    full = ws.cell(r, col["kzr_FileNameFull"]).value
    if full:
        rows[os.path.basename(full)] = r
        check(ws.cell(r, col["kzr_FileResCode"]).value == 0, f"row {r} result {ws.cell(r, col['kzr_FileResCode']).value}")
check("three renamed.mp3" in rows, f"row of three not updated: {sorted(rows)}")
if "three renamed.mp3" in rows:
    check(ws.cell(rows["three renamed.mp3"], col["kzr_FileNameOnly"]).value == "three renamed", "name cell")
check(ws.cell(rows["one.mp3"], col["kzr_FileSize"]).value == os.path.getsize(f"{music}/album/one.mp3"), "one size cell")
if fails:
    print("FAIL:", *fails, sep="\n  ")
    sys.exit(1)
PY
[ "$(audio_hash "$music/album/one.mp3")" = "$before_one" ] || { echo "FAIL: one's audio changed"; exit 1; }
[ "$(audio_hash "$music/album/four.mp3")" = "$before_four" ] || { echo "FAIL: four's audio changed"; exit 1; }
if command -v ffmpeg >/dev/null; then
  for f in "$music/album/one.mp3" "$music/album/two.mp3" "$music/album/four.mp3"; do
    errors=$(ffmpeg -v error -i "$f" -f null - 2>&1)
    [ -z "$errors" ] || { echo "FAIL: ffmpeg decodes $f with errors: $errors"; exit 1; }
  done
fi

# Files only: a new name moves the file, its tag stays as it is.
/usr/bin/python3 - "$work/list.xlsx" <<'PY' || { echo "FAIL: second edit"; exit 1; }
import sys, openpyxl
path = sys.argv[1]
wb = openpyxl.load_workbook(path)
ws = wb.worksheets[0]
names = {d.name: d.attr_text for d in wb.defined_names.definedName if d.localSheetId == 0}
col = {n: openpyxl.utils.column_index_from_string(ref.split("!")[1].split(":")[0].replace("$", ""))
       for n, ref in names.items() if n not in ("kzr_List", "kzr_Header")}
for r in range(4, ws.max_row + 1):
    full = ws.cell(r, col["kzr_FileNameFull"]).value
    if full and full.endswith("/two.mp3"):
        ws.cell(r, col["kzr_FileNameOnly"]).value = "two renamed"
        ws.cell(r, col["v2_TIT2"]).value = "must not be written"
wb.save(path)
PY
"$tagwell" write "$work/list.xlsx" --all --files-only 2>"$work/err" || { echo "FAIL: files-only write"; cat "$work/err"; exit 1; }
[ -f "$music/album/two renamed.mp3" ] || { echo "FAIL: two not renamed"; exit 1; }
title=$(/usr/bin/python3 -c "from mutagen.id3 import ID3; import sys; print(ID3(sys.argv[1])['TIT2'])" "$music/album/two renamed.mp3")
[ "$title" = "Second" ] || { echo "FAIL: files-only changed the tag: $title"; exit 1; }

# A workbook that does not exist, and a bad row list, are usage errors.
"$tagwell" write "$work/none.xlsx" --all 2>/dev/null
[ $? -eq 2 ] || { echo "FAIL: missing workbook not refused"; exit 1; }
"$tagwell" write "$work/list.xlsx" --rows 4:x 2>/dev/null
[ $? -eq 2 ] || { echo "FAIL: bad --rows not refused"; exit 1; }
# A list written back without edits leaves every tag as it was: the sample
# music (both tag versions, several encodings, multiple values, track totals,
# year-only and full dates, ID3v1 trailers) read, written and read again by mutagen.
"$here/scripts/make-sample-music.sh" "$work/sample" >/dev/null || { echo "FAIL: sample music"; exit 1; }
dump() {
  /usr/bin/python3 - "$1" <<'PY'
import os, sys
from mutagen.id3 import ID3
for root, _, files in sorted(os.walk(sys.argv[1])):
    for f in sorted(files):
        p = os.path.join(root, f)
        try:
            t = ID3(p)
            print(os.path.relpath(p, sys.argv[1]), t.version, sorted((k, str(v)) for k, v in t.items()))
        except Exception as e:
            print(os.path.relpath(p, sys.argv[1]), "no ID3v2 tag")
        data = open(p, "rb").read()
        print("  v1", data[-128:] if data[-128:-125] == b"TAG" else None)
PY
}
dump "$work/sample" >"$work/before.txt"
"$tagwell" read "$work/sample" -o "$work/sample.xlsx" 2>/dev/null || { echo "FAIL: read sample"; exit 1; }
"$tagwell" write "$work/sample.xlsx" --all 2>"$work/err" || { echo "FAIL: write sample"; cat "$work/err"; exit 1; }
dump "$work/sample" >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || { echo "FAIL: an unedited list changed tags"; exit 1; }
# A list that cannot be saved (its folder made immutable) leaves this run's
# results, renamed files included, in a file beside it or in the log's folder.
locked="$work/locked"
mkdir -p "$locked" && cp "$work/sample.xlsx" "$locked/"
if chattr +i "$locked" 2>/dev/null; then
  "$tagwell" write "$locked/sample.xlsx" --all 2>"$work/err"
  status=$?
  chattr -i "$locked"
  [ $status -eq 1 ] || { echo "FAIL: an unsavable list gave exit status $status"; exit 1; }
  grep -q "saved as $TAGWELL_STATE_DIR/sample.results.xlsx" "$work/err" || { echo "FAIL: results not rescued"; cat "$work/err"; exit 1; }
  [ -f "$TAGWELL_STATE_DIR/sample.results.xlsx" ] || { echo "FAIL: no results file"; exit 1; }
else
  echo "chattr not available: the unsavable list is not tried"
fi
echo "write: ok"
