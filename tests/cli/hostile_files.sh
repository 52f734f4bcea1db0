#!/usr/bin/env bash
# Folders a user's collection may hold that must neither hang nor confuse a
# command: a FIFO named like an MP3 file (Read and Write return at once and
# report it), symbolic links that loop (Read ends and lists each real file
# once; a Write with renames of that list succeeds), and names that are not
# UTF-8 (listed as "\xHH", real size, written back untouched, renamed and put
# in playlists by their real bytes). Every run has a time limit, so that a
# regression fails instead of hanging.
# Exits 77 (skipped) when Debian's python3 with mutagen/openpyxl is missing.
set -u
tagwell="$1"
/usr/bin/python3 -c "import mutagen, openpyxl" 2>/dev/null || { echo "mutagen/openpyxl missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${shm:-}" ] && rm -rf "$shm"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" TAGWELL_STATE_DIR="$work/state"
fails=0
fail() { echo "FAIL $1"; fails=$((fails + 1)); }
limit=30  # seconds for any one run; a run that hangs ends with 124

# An MP3 file of 20 MPEG-1 layer III frames (128 kbit/s, 44.1 kHz) with an
# ID3v2.3 title, made by mutagen: song PATH TITLE.
song() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from mutagen.id3 import ID3, TIT2
path = sys.argv[1].encode("utf-8", "surrogateescape")
with open(path, "wb") as f:
    f.write((b"\xff\xfb\x90\x64" + bytes(413)) * 20)
tags = ID3()
tags.add(TIT2(encoding=1, text=sys.argv[2]))
tags.save(path, v2_version=3)
PY
}
# Runs tagwell with the time limit; its stderr goes to $work/err.
run() { timeout "$limit" "$tagwell" "$@" 2>"$work/err"; }

# The list's rows and cells through openpyxl, as a user's spreadsheet sees them.
#   rows LIST: one JSON line per row {"row", "full", "name", "size", "result", "title"}
#   edit LIST ROW COLUMN VALUE [ROW COLUMN VALUE ...]: sets those cells and saves
cat >"$work/list.py" <<'PY'
import json, sys, openpyxl
mode, path, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
wb = openpyxl.load_workbook(path)
ws = wb.worksheets[0]
if hasattr(ws, "defined_names"):
    names = {n: d.attr_text for n, d in ws.defined_names.items()}
else:
    names = {d.name: d.attr_text for d in wb.defined_names.definedName if d.localSheetId == 0}
col = {n: openpyxl.utils.column_index_from_string(ref.split("!")[1].split(":")[0].replace("$", ""))
       for n, ref in names.items() if n not in ("kzr_List", "kzr_Header")}
if mode == "rows":
    for r in range(4, ws.max_row + 1):
        full = ws.cell(r, col["kzr_FileNameFull"]).value
        if full:
            print(json.dumps({"row": r, "full": full, "name": ws.cell(r, col["kzr_FileNameOnly"]).value,
                              "size": ws.cell(r, col["kzr_FileSize"]).value,
                              "result": ws.cell(r, col["kzr_FileResCode"]).value,
                              "title": ws.cell(r, col["v2_TIT2"]).value}))
else:
    for i in range(0, len(rest), 3):
        ws.cell(int(rest[i]), col[rest[i + 1]]).value = rest[i + 2]
    wb.save(path)
PY
rows() { /usr/bin/python3 "$work/list.py" rows "$1"; }
edit() { /usr/bin/python3 "$work/list.py" edit "$@"; }
# One cell of the row whose name cell is NAME: field LIST NAME KEY (a key of rows).
field() {
  rows "$1" | /usr/bin/python3 -c '
import json, sys
found = [d for d in map(json.loads, sys.stdin) if d["name"] == sys.argv[1]]
print(found[0][sys.argv[2]] if found else "(no row)")' "$2" "$3"
}

# ---- A FIFO named x.mp3 --------------------------------------------------------
mkdir -p "$work/fifo"
song "$work/fifo/a.mp3" "A"
song "$work/fifo/b.mp3" "B"
mkfifo "$work/fifo/x.mp3"
run read "$work/fifo" -o "$work/fifo.xlsx"
status=$?
if [ $status -eq 124 ]; then
  fail "read of a folder with a FIFO did not end"
else
  [ $status -eq 0 ] || fail "read with a FIFO: exit $status: $(cat "$work/err")"
  grep -q "x.mp3: left out: not a regular file" "$work/err" || fail "the FIFO is not reported: $(cat "$work/err")"
  listed=$(rows "$work/fifo.xlsx" | /usr/bin/python3 -c 'import json,sys; print(" ".join(sorted(json.loads(l)["name"] for l in sys.stdin)))')
  [ "$listed" = "a b" ] || fail "rows of the FIFO folder: $listed"
fi
run info "$work/fifo/x.mp3" >/dev/null
status=$?
[ $status -eq 1 ] || fail "info of a FIFO: exit $status"
grep -q "not a regular file" "$work/err" || fail "info does not say why: $(cat "$work/err")"

# Write: b.mp3 became a FIFO after the Read; its row asks for a new title and a
# move to another file system (when there is one), a.mp3's row for a new title.
rm "$work/fifo/b.mp3"
mkfifo "$work/fifo/b.mp3"
target="$work/elsewhere/b.mp3"
shm=""
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$work")" ]; then
  shm=$(mktemp -d /dev/shm/tagwell-hostile-XXXXXX)
  target="$shm/b"
fi
row_a=$(field "$work/fifo.xlsx" a row)
row_b=$(field "$work/fifo.xlsx" b row)
edit "$work/fifo.xlsx" "$row_a" v2_TIT2 "A new" "$row_b" v2_TIT2 "B new" "$row_b" kzr_FileNameOnly "$target"
run write "$work/fifo.xlsx" --all
status=$?
if [ $status -eq 124 ]; then
  fail "write of a row whose file is a FIFO did not end"
else
  [ "$(field "$work/fifo.xlsx" a result)" = 0 ] || fail "the regular row: $(rows "$work/fifo.xlsx")"
  # The FIFO's row still holds the name typed into it: no move was made.
  [ "$(field "$work/fifo.xlsx" "$target" result)" = 17 ] || fail "the FIFO row has no error status: $(rows "$work/fifo.xlsx")"
  /usr/bin/python3 -c 'import sys; sys.exit("not a regular file" not in open(sys.argv[1], "rb").read().decode("utf-16"))' \
    "$TAGWELL_STATE_DIR/tagwell.log" || fail "the log does not say why"
  [ -p "$work/fifo/b.mp3" ] || fail "the FIFO is gone"
  [ -e "$target" ] || [ -e "$target.mp3" ] && fail "something was copied for the FIFO"
fi

# A FIFO given as the list workbook is refused at once.
mkfifo "$work/list-fifo.xlsx"
for command in write playlist; do
  run "$command" "$work/list-fifo.xlsx" --all
  status=$?
  [ $status -eq 2 ] || fail "$command of a FIFO workbook: exit $status (124: it waited)"
done

# ---- Symbolic links that loop -------------------------------------------------------
loops() {  # a tree with one or two loops: loops DIR KIND
  mkdir -p "$1/a/deep" "$1/b"
  song "$1/a/x.mp3" "X"
  song "$1/a/deep/y.mp3" "Y"
  song "$1/b/z.mp3" "Z"
  case $2 in
    one) ln -s .. "$1/a/deep/up" ;;
    two) ln -s ../../b "$1/a/deep/to-b"; ln -s ../a "$1/b/to-a" ;;
    self) ln -s . "$1/a/self"; ln -s x.mp3 "$1/a/same.mp3" ;;
  esac
}
for kind in one two self; do
  loops "$work/loop-$kind" "$kind"
  run read "$work/loop-$kind" -o "$work/loop-$kind.xlsx"
  status=$?
  if [ $status -eq 124 ]; then
    fail "read of a tree with $kind loop(s) did not end"
    continue
  fi
  [ $status -eq 0 ] || { fail "read of $kind loop(s): exit $status"; continue; }
  real=$(rows "$work/loop-$kind.xlsx" | /usr/bin/python3 -c '
import json, os, sys
print(" ".join(sorted(os.path.relpath(os.path.realpath(json.loads(l)["full"]), sys.argv[1]) for l in sys.stdin)))' "$work/loop-$kind")
  [ "$real" = "a/deep/y.mp3 a/x.mp3 b/z.mp3" ] || fail "$kind loop(s): real files listed: $real"
done
# The list of a looping tree can be written with renames: no row names a file twice.
mapfile -t edit_all < <(rows "$work/loop-one.xlsx" |
  /usr/bin/python3 -c 'import json,sys; [print(d["row"], "kzr_FileNameOnly", d["name"] + " renamed", sep="\n") for d in map(json.loads, sys.stdin)]')
edit "$work/loop-one.xlsx" "${edit_all[@]}"
run write "$work/loop-one.xlsx" --all
status=$?
[ $status -eq 0 ] || fail "write with renames of the looping list: exit $status: $(cat "$work/err")"
renamed=$(cd "$work/loop-one" && find . -name '*renamed.mp3' -type f | sort | tr '\n' ' ')
[ "$renamed" = "./a/deep/y renamed.mp3 ./a/x renamed.mp3 ./b/z renamed.mp3 " ] || fail "renamed: $renamed"

# ---- Names that are not UTF-8 ------------------------------------------------------------
mkdir -p "$work/latin"
song "$work/latin/caf"$'\xe9'".mp3" "Latin"
song "$work/latin/ok.mp3" "OK"
latin="$work/latin/caf"$'\xe9'".mp3"
size=$(stat -c %s "$latin")
before=$(sha256sum <"$latin")
run read "$work/latin" -o "$work/latin.xlsx"
status=$?
[ $status -eq 0 ] || fail "read of a Latin-1 name: exit $status"
grep -qF 'caf\xE9.mp3: the name is not UTF-8' "$work/err" || fail "the name is not reported: $(cat "$work/err")"
rows "$work/latin.xlsx" >"$work/latin.rows"
/usr/bin/python3 - "$work/latin.rows" "$work/latin/" "$size" <<'PY' || fail "the Latin-1 row"
import json, sys
rows = {d["name"]: d for d in map(json.loads, open(sys.argv[1]))}
row = rows.get("caf\\xE9")
ok = (row is not None and row["full"] == sys.argv[2] + "caf\\xE9.mp3" and row["size"] == int(sys.argv[3])
      and row["result"] == 0 and row["title"] == "Latin")
if not ok:
    print("rows:", rows)
sys.exit(0 if ok else 1)
PY
# info: valid JSON, the real size, the same form of the name.
run info "$latin" >"$work/info.json" || fail "info of a Latin-1 name"
/usr/bin/python3 -c '
import json, sys
d = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))
sys.exit(0 if d["path"].endswith("/caf\\xE9.mp3") and d["size"] == int(sys.argv[2]) else 1)' "$work/info.json" "$size" ||
  fail "info JSON: $(cat "$work/info.json")"

# Playlists name the file by its bytes; WPL (UTF-8 text) leaves it out and says so.
cp "$work/latin.xlsx" "$work/latin-list.xlsx"
for format in m3u8 m3u; do
  run playlist "$work/latin-list.xlsx" --all --absolute --no-open -o "$work/latin.$format" ||
    fail "playlist $format: $(cat "$work/err")"
  grep -qaF "$latin" "$work/latin.$format" || fail "the $format playlist lacks the real bytes: $(od -c "$work/latin.$format" | head)"
done
run playlist "$work/latin-list.xlsx" --all --no-open -o "$work/latin.wpl" || fail "playlist wpl"
grep -q 'caf\\xE9.mp3' "$work/err" || fail "the WPL playlist does not name what it left out: $(cat "$work/err")"
/usr/bin/python3 -c '
import sys, xml.etree.ElementTree as ET
root = ET.fromstring(open(sys.argv[1], "rb").read())
srcs = [m.get("src") for m in root.iter("media")]
sys.exit(0 if srcs == ["latin/ok.mp3"] else 1)' "$work/latin.wpl" || fail "WPL media: $(cat "$work/latin.wpl")"

# Written back unchanged: the file keeps every byte and its name.
run write "$work/latin.xlsx" --all || fail "unchanged write: $(cat "$work/err")"
[ "$(sha256sum <"$latin")" = "$before" ] || fail "an unchanged row changed the file"
[ "$(field "$work/latin.xlsx" 'caf\xE9' result)" = 0 ] || fail "the unchanged row's result: $(rows "$work/latin.xlsx")"

# A new title in its row is written into the file of that name.
row=$(field "$work/latin.xlsx" 'caf\xE9' row)
edit "$work/latin.xlsx" "$row" v2_TIT2 "Nouveau"
run write "$work/latin.xlsx" --all || fail "write of a new title: $(cat "$work/err")"
title=$(/usr/bin/python3 -c 'import sys, mutagen.id3; print(mutagen.id3.ID3(sys.argv[1].encode("utf-8", "surrogateescape"))["TIT2"].text[0])' "$latin")
[ "$title" = "Nouveau" ] || fail "the title in the Latin-1 file: $title"

# A folder whose own name is not UTF-8, given to Read.
mkdir -p "$work/dossier "$'\xe0'
song "$work/dossier "$'\xe0'"/piste.mp3" "Piste"
run read "$work/dossier "$'\xe0' -o "$work/dossier.xlsx" || fail "read of a folder named in Latin-1: $(cat "$work/err")"
[ "$(field "$work/dossier.xlsx" piste full)" = "$work/dossier \xE0/piste.mp3" ] ||
  fail "the row of a file in a Latin-1 folder: $(rows "$work/dossier.xlsx")"
[ "$(field "$work/dossier.xlsx" piste title)" = "Piste" ] || fail "the title of a file in a Latin-1 folder"

# Renamed through its name cell: the new name is the text typed.
after_title=$(sha256sum <"$latin")
edit "$work/latin.xlsx" "$row" kzr_FileNameOnly "café renamed"
run write "$work/latin.xlsx" --all || fail "rename: $(cat "$work/err")"
[ -e "$latin" ] && fail "the old name is still there"
[ "$(sha256sum <"$work/latin/café renamed.mp3" 2>/dev/null)" = "$after_title" ] || fail "the renamed file: $(ls "$work/latin")"
[ "$(field "$work/latin.xlsx" "café renamed" result)" = 0 ] || fail "the renamed row: $(rows "$work/latin.xlsx")"

if [ $fails -ne 0 ]; then
  echo "hostile_files: $fails failure(s)"
  exit 1
fi
echo "hostile_files: ok"
