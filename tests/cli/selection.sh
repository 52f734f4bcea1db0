#!/usr/bin/env bash
# Which rows the row commands take, as the terminal says it: the saved selection
# (one cell after a Read), --rows and --all on an outlined list whose detail rows
# a collapsed outline hides, a row hidden by hand, and the counts of what was
# done. Also the Read's name order and the counts its progress lines show.
# Real MP3 files (lame, tagged by mutagen); lists checked and edited with openpyxl.
# Exits 77 (skipped) when lame or Debian's python3 with mutagen/openpyxl is missing.
set -u
tagwell="$1"
command -v lame >/dev/null || { echo "lame missing: skipped"; exit 77; }
/usr/bin/python3 -c "import mutagen, openpyxl" 2>/dev/null || { echo "mutagen/openpyxl missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
export TAGWELL_STATE_DIR="$work/state"
music="$work/music"
fail() { echo "FAIL: $*"; exit 1; }

# Names whose readdir order is arbitrary; Read lists each folder's files by
# name (letter case folded, then the exact name), then its subfolders so.
/usr/bin/python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(i / 20))) for i in range(22050)))
PY
lame --quiet -b 128 "$work/tone.wav" "$work/tone.mp3" || fail "lame"
mkdir -p "$music/Sub" "$music/C" "$music/c"
for f in b.mp3 A.mp3 a.mp3 Sub/g.mp3 C/e.mp3 C/d.mp3 c/f.mp3; do cp "$work/tone.mp3" "$music/$f"; done
/usr/bin/python3 - "$music" <<'PY' || fail "tagging"
import os, sys
from mutagen.id3 import ID3, TIT2
for folder, _, files in os.walk(sys.argv[1]):
    for f in files:
        tags = ID3()
        tags.add(TIT2(encoding=3, text="old " + f))
        tags.save(os.path.join(folder, f), v2_version=4)
PY
order='A.mp3 a.mp3 b.mp3 C/d.mp3 C/e.mp3 c/f.mp3 Sub/g.mp3'

# The rows of a list: "row path-below-music" per file row, in sheet order.
list_rows() {
  /usr/bin/python3 - "$1" "$music/" <<'PY'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
for r in range(4, ws.max_row + 1):
    v = ws.cell(r, 1).value
    if isinstance(v, str) and v.endswith(".mp3"):
        print(r, v[len(sys.argv[2]):])
PY
}
titles() {
  /usr/bin/python3 - "$music" <<'PY'
import os, sys
from mutagen.id3 import ID3
root = sys.argv[1]
for folder, _, files in sorted(os.walk(root)):
    for f in sorted(files):
        p = os.path.join(folder, f)
        print(os.path.relpath(p, root), ID3(p)["TIT2"].text[0])
PY
}

# ---- Read: name order, the listed count, the real counts in the progress lines
"$tagwell" read "$music" -o "$work/plain.xlsx" 2>"$work/err" || { cat "$work/err"; fail "read"; }
got=$(list_rows "$work/plain.xlsx" | awk '{print $2}' | tr '\n' ' ')
[ "$got" = "$order " ] || fail "read order: $got"
grep -qx 'tagwell: 7 mp3 files listed in '"$work/plain.xlsx" "$work/err" || { cat "$work/err"; fail "listed count"; }
# stderr is no terminal: each drawn update is plain lines. The counting pass
# ends with the real total, not the first file's "found 1".
last_found=$(grep -o 'subfolders found [0-9,]* mp3 files' "$work/err" | tail -1)
[ "$last_found" = "subfolders found 7 mp3 files" ] || { cat "$work/err"; fail "count line: $last_found"; }
grep -q '^7 mp3 files successfully processed ' "$work/err" || { cat "$work/err"; fail "summary"; }

# ---- The saved selection after a Read is one cell: the run says so
"$tagwell" write "$work/plain.xlsx" 2>"$work/err" || { cat "$work/err"; fail "write one cell"; }
grep -q 'tagwell: the saved selection is one cell: row 4 only — use --all for every row' "$work/err" \
  || { cat "$work/err"; fail "one-cell note"; }
grep -q 'tagwell: 0 files written, 1 unchanged, 0 failed' "$work/err" || { cat "$work/err"; fail "one-cell count"; }
grep -q '^Processing file 1 from 1$' "$work/err" || { cat "$work/err"; fail "write progress counts from 1"; }

# ---- A saved selection of five rows, one of them hidden by hand; two titles edited
/usr/bin/python3 - "$work/plain.xlsx" <<'PY' || fail "editing the plain list"
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
ws.sheet_view.selection[0].sqref = "A4:C8"
ws.sheet_view.selection[0].activeCell = "A4"
ws.row_dimensions[6].hidden = True   # b.mp3
ws.cell(4, 6).value = None
names = {d.name: d.attr_text for d in wb.defined_names.definedName if d.localSheetId == 0} \
    if not hasattr(ws, "defined_names") else {n: d.attr_text for n, d in ws.defined_names.items()}
col = openpyxl.utils.column_index_from_string(names["v2_TIT2"].split("!")[1].split(":")[0].replace("$", ""))
ws.cell(5, col).value = "new a"      # a.mp3
ws.cell(6, col).value = "new b"      # b.mp3, hidden: not written
wb.save(sys.argv[1])
PY
"$tagwell" write "$work/plain.xlsx" 2>"$work/err" || { cat "$work/err"; fail "write saved selection"; }
grep -q 'tagwell: 5 rows from the saved selection, 1 hidden row skipped$' "$work/err" || { cat "$work/err"; fail "saved selection line"; }
grep -q 'tagwell: 1 file written, 3 unchanged, 0 failed' "$work/err" || { cat "$work/err"; fail "saved selection count"; }
titles >"$work/titles"
grep -qx 'a.mp3 new a' "$work/titles" || fail "a.mp3 not written"
grep -qx 'b.mp3 old b.mp3' "$work/titles" || fail "hidden b.mp3 was written"

# ---- An outlined list: every detail row is hidden by a collapsed group
"$tagwell" read --outline "$music" -o "$work/outline.xlsx" 2>"$work/err" || { cat "$work/err"; fail "read outline"; }
cp "$work/outline.xlsx" "$work/outline2.xlsx"
/usr/bin/python3 - "$work/outline.xlsx" <<'PY' || fail "editing the outlined list"
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
names = {d.name: d.attr_text for d in wb.defined_names.definedName if d.localSheetId == 0} \
    if not hasattr(ws, "defined_names") else {n: d.attr_text for n, d in ws.defined_names.items()}
col = openpyxl.utils.column_index_from_string(names["v2_TIT2"].split("!")[1].split(":")[0].replace("$", ""))
hidden = 0
for r in range(4, ws.max_row + 1):
    v = ws.cell(r, 1).value
    if isinstance(v, str) and v.endswith(".mp3"):
        hidden += bool(ws.row_dimensions[r].hidden)
        ws.cell(r, col).value = "new " + v.rsplit("/", 1)[1]
assert hidden == 7, f"{hidden} detail rows hidden"
wb.save(sys.argv[1])
PY
"$tagwell" write "$work/outline.xlsx" --all 2>"$work/err"; rc=$?
[ $rc -eq 0 ] || { cat "$work/err"; fail "write --all on an outline: exit $rc"; }
grep -q 'tagwell: every row (--all): [0-9]* rows; 7 name an mp3 file, [0-9]* rows do not (heading and subtotal rows) and are skipped' \
  "$work/err" || { cat "$work/err"; fail "--all line"; }
grep -q 'tagwell: 7 files written, 0 unchanged, 0 failed' "$work/err" || { cat "$work/err"; fail "--all count"; }
n=$(titles | grep -c ' new ')
[ "$n" -eq 7 ] || { titles; fail "write --all wrote $n of 7 files"; }
# Still collapsed, and the subtotal rows got no result code.
/usr/bin/python3 - "$work/outline.xlsx" <<'PY' || fail "outlined list after the write"
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for r in range(4, ws.max_row + 1):
    file_row = isinstance(ws.cell(r, 1).value, str)
    assert ws.row_dimensions[r].hidden == file_row, f"row {r} hidden {ws.row_dimensions[r].hidden}"
    assert (ws.cell(r, 4).value == 0) == file_row, f"row {r} result {ws.cell(r, 4).value}"
PY

# --rows names rows too: the first folder's two files and its subtotal row.
first=$(list_rows "$work/outline2.xlsx" | awk 'NR == 1 {print $1}')
"$tagwell" write "$work/outline2.xlsx" --rows "$first:$((first + 3))" 2>"$work/err" || { cat "$work/err"; fail "write --rows"; }
grep -q "tagwell: rows $first:$((first + 3)) from --rows: 4 rows; 3 name an mp3 file, 1 row does not" "$work/err" \
  || { cat "$work/err"; fail "--rows line"; }
# Their rows still hold the titles from before the write above: written back.
grep -q 'tagwell: 3 files written, 0 unchanged, 0 failed' "$work/err" || { cat "$work/err"; fail "--rows count"; }
titles >"$work/titles"
grep -qx 'a.mp3 new a' "$work/titles" || fail "--rows did not write a.mp3 back"

# A playlist of every row holds every track, in list order.
"$tagwell" playlist "$work/outline2.xlsx" --all -o "$work/all.m3u8" --absolute --no-open 2>"$work/err" \
  || { cat "$work/err"; fail "playlist --all"; }
got=$(tr -d '\r\357\273\277' <"$work/all.m3u8" | grep -v '^#' | sed "s|^$music/||" | tr '\n' ' ')
[ "$got" = "$order " ] || { cat "$work/err"; fail "playlist --all: $got"; }

# A group expanded by the user, with one of its rows then hidden by hand: that
# row stays out, and the run says so.
/usr/bin/python3 - "$work/outline2.xlsx" <<'PY' || fail "hiding a row by hand"
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = [r for r in range(4, ws.max_row + 1) if isinstance(ws.cell(r, 1).value, str)]
g = next(r for r in rows if ws.cell(r, 1).value.endswith("/Sub/g.mp3"))
summary = g + 1
ws.row_dimensions[summary].collapsed = False
ws.row_dimensions[g].hidden = True   # by hand, inside the expanded group
wb.save(sys.argv[1])
PY
"$tagwell" playlist "$work/outline2.xlsx" --all -o "$work/some.m3u8" --absolute --no-open 2>"$work/err" \
  || { cat "$work/err"; fail "playlist --all with a hidden row"; }
grep -q '1 hidden row skipped (hidden by hand or by a filter, not by the outline)' "$work/err" \
  || { cat "$work/err"; fail "hand-hidden row not said"; }
got=$(tr -d '\r\357\273\277' <"$work/some.m3u8" | grep -v '^#' | sed "s|^$music/||" | tr '\n' ' ')
[ "$got" = "A.mp3 a.mp3 b.mp3 C/d.mp3 C/e.mp3 c/f.mp3 " ] || fail "playlist without the hidden row: $got"

# The saved selection of the outlined list (its first cell) says which row it takes.
"$tagwell" play "$work/outline2.xlsx" 2>"$work/err" >/dev/null
grep -q 'tagwell: row 4, the active cell of the saved selection' "$work/err" || { cat "$work/err"; fail "play line"; }

echo "selection: ok"
