#!/usr/bin/env bash
# Editing a list in LibreOffice Calc itself: cells are typed over UNO as a user
# types them (a year becomes a number, "3/12" a date), the list is saved by Calc
# and written back. Exactly the typed frames change; a track number that Calc
# made a date is refused; untouched rows leave their files byte-identical.
# Exits 77 (skipped) without lame, LibreOffice's python3-uno, mutagen or openpyxl.
set -u
tagwell="$1"
here=$(cd "$(dirname "$0")/../.." && pwd)
command -v lame >/dev/null || { echo "lame missing: skipped"; exit 77; }
command -v soffice >/dev/null || { echo "LibreOffice missing: skipped"; exit 77; }
/usr/bin/python3 -c "import uno, mutagen, openpyxl" 2>/dev/null || { echo "python3-uno/mutagen/openpyxl missing: skipped"; exit 77; }
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" TAGWELL_STATE_DIR="$work/state"
music="$work/music"
mkdir -p "$music"

/usr/bin/python3 - "$work" <<'PY' || { echo "FAIL: making the files"; exit 1; }
import math, struct, subprocess, sys, wave
from mutagen.id3 import ID3, APIC, TCOP, TDRC, TIT2, TPE1, TRCK, TYER
work = sys.argv[1]
with wave.open(f"{work}/tone.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(i / 20))) for i in range(44100)))
def song(name, frames, version):
    path = f"{work}/music/{name}"
    subprocess.run(["lame", "--quiet", "-b", "128", f"{work}/tone.wav", path], check=True)
    tags = ID3()
    for f in frames:
        tags.add(f)
    tags.save(path, v2_version=version, v23_sep=None)
song("a.mp3", [TIT2(encoding=3, text="Old a"), TPE1(encoding=3, text=["A", "B"]), TRCK(encoding=3, text="3"),
               TDRC(encoding=3, text="2004-05-17"), APIC(encoding=0, mime="image/png", type=3, desc="c",
                                                          data=b"\x89PNG\r\n\x1a\nimage")], 4)
song("b.mp3", [TIT2(encoding=1, text="Old b"), TYER(encoding=0, text="1999")], 3)
song("LOUD.MP3", [TIT2(encoding=1, text="Loud"), TCOP(encoding=1, text="(P) 1999\n(C) 2000")], 4)
PY
cp -r "$music" "$work/before"

"$tagwell" read "$music" -o "$work/list.xlsx" 2>"$work/err" || { echo "FAIL: read"; cat "$work/err"; exit 1; }
# Rows 4, 5, 6 are LOUD.MP3, a.mp3, b.mp3 (names sorted without regard to case).
row_of() {
  /usr/bin/python3 - "$work/list.xlsx" "$1" <<'PY'
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for r in range(4, ws.max_row + 1):
    if str(ws.cell(r, 1).value or "").endswith("/" + sys.argv[2]):
        print(r)
PY
}
ra=$(row_of a.mp3); rb=$(row_of b.mp3)
[ -n "$ra" ] && [ -n "$rb" ] || { echo "FAIL: rows not found"; exit 1; }
/usr/bin/python3 "$here/tests/roundtrip/calc_edit.py" "$work/list.xlsx" "$work/lo-profile" \
  "$ra:Title v2=Calc title é" "$ra:Recording time=2001" "$rb:#v2=3/12" "$rb:Title v2=not written" \
  || { echo "FAIL: editing in LibreOffice Calc"; exit 1; }

"$tagwell" write "$work/list.xlsx" --all 2>"$work/err"
/usr/bin/python3 - "$work" "$ra" "$rb" <<'PY' || { cat "$work/err"; exit 1; }
import os, sys, openpyxl
from mutagen.id3 import ID3
work, ra, rb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
fails = []
def check(cond, what):
    if not cond: fails.append(what)
def view(path):
    return {k: (str(v), getattr(v, "encoding", None)) for k, v in ID3(path).items()}
before, after = view(f"{work}/before/a.mp3"), view(f"{work}/music/a.mp3")
check(after.get("TIT2", ("",))[0] == "Calc title é", f"a TIT2 {after.get('TIT2')}")
check(after.get("TDRC", ("",))[0] == "2001", f"a TDRC {after.get('TDRC')} (a typed year is a year)")
for key in before:
    if key not in ("TIT2", "TDRC"):
        check(after.get(key) == before[key], f"a {key} changed: {before[key]} -> {after.get(key)}")
check(set(after) == set(before), f"a frames {sorted(before)} -> {sorted(after)}")
for name in ("b.mp3", "LOUD.MP3"):
    check(open(f"{work}/before/{name}", "rb").read() == open(f"{work}/music/{name}", "rb").read(),
          f"{name} changed")
check(not os.path.exists(f"{work}/music/LOUD.mp3"), "LOUD.MP3 renamed")
ws = openpyxl.load_workbook(f"{work}/list.xlsx").worksheets[0]
codes = {r: ws.cell(r, 4).value for r in range(4, ws.max_row + 1)}
check(codes.get(ra) == 0, f"a result {codes.get(ra)}")
check(codes.get(rb) == 7, f"b result {codes.get(rb)} (a track number made a date must be refused)")
log = open(f"{work}/state/tagwell.log", "rb").read().decode("utf-16")
check("v2_TRCK cell holds a date" in log, "log does not name the TRCK cell")
if fails:
    print("FAIL:", *fails, sep="\n  ")
    sys.exit(1)
PY
echo "calc_edit: ok"
