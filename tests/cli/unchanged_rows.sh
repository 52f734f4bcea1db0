#!/usr/bin/env bash
# A list written back untouched opens none of its mp3 files (seen with strace):
# Read keeps each row's baseline in a hidden sheet, Write trusts it while the
# row's cells and the file's size, times and identity are as they were. A file
# touched or retagged behind the list's back is read again, and a list saved
# by LibreOffice Calc keeps its hidden baseline sheet and its untouched rows
# stay unread. Skips without strace; the Calc part without LibreOffice's
# python3-uno and mutagen.
set -u
tagwell=$(realpath "$1")
here=$(cd "$(dirname "$0")/../.." && pwd)
command -v strace >/dev/null || { echo "strace missing: skipped"; exit 77; }
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" TAGWELL_STATE_DIR="$work/state"
fails=0
fail() { echo "FAIL $1"; fails=$((fails + 1)); }

frame() { printf '\xff\xfb\x90\x64'; head -c 413 /dev/zero; }
song() {  # NAME TITLE: an ID3v2.3 tag of 10 + 300 bytes with one TIT2 frame, then audio
  local title=$2
  {
    printf 'ID3\x03\x00\x00\x00\x00\x02\x2c'
    printf 'TIT2\x00\x00\x00'; printf "\\x$(printf %02x $((${#title} + 1)))"; printf '\x00\x00\x00%s' "$title"
    head -c $((300 - 11 - ${#title})) /dev/zero
    for _ in $(seq 8); do frame; done
  } >"$work/music/$1"
}
mkdir -p "$work/music"
for n in 1 2 3 4 5; do song "s$n.mp3" "Title $n"; done
# With mutagen, the tags get cells of every kind: numbers, dates and times,
# several values, a line break, ID3v2.3 date parts.
if /usr/bin/python3 -c "import mutagen" 2>/dev/null; then
  /usr/bin/python3 - "$work/music" <<'PY' || fail "tagging with mutagen"
import sys
from mutagen.id3 import ID3, COMM, TDAT, TDRC, TIME, TPE1, TPOS, TRCK, TYER
for n in range(1, 6):
    path = f"{sys.argv[1]}/s{n}.mp3"
    tags = ID3(path)
    tags.add(TRCK(encoding=0, text=f"{n}/5"))
    tags.add(TPOS(encoding=0, text="1"))
    tags.add(TPE1(encoding=1, text=["A", "B é"]))
    tags.add(COMM(encoding=1, lang="eng", desc="", text=f"first line\nsecond {n}"))
    if n % 2:
        tags.add(TDRC(encoding=0, text="2004-05-17 10:30:15"))
        tags.save(path, v2_version=4)
    else:
        tags.add(TYER(encoding=0, text="1999"))
        tags.add(TDAT(encoding=0, text="1705"))
        tags.add(TIME(encoding=0, text="1030"))
        tags.save(path, v2_version=3, v23_sep=None)
PY
fi
# File times vouch for a file only once they lie a little in the past.
sleep 2.2

"$tagwell" read "$work/music" -o "$work/list.xlsx" >/dev/null 2>"$work/err" || { cat "$work/err"; fail "read"; }
unzip -p "$work/list.xlsx" xl/workbook.xml | grep -q '<sheet name="tagwell baseline" sheetId="[0-9]*" state="hidden"' ||
  fail "the list has no hidden baseline sheet"

# The mp3 files a write opened, one name a line.
opened() {
  grep -E '^[0-9]+ +open(at)?\(' "$work/trace" | grep -oE '"[^"]*\.mp3"' | tr -d '"' | xargs -rn1 basename | sort -u | tr '\n' ' '
}
traced_write() {
  ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o "$work/trace" -e trace=open,openat \
    "$tagwell" write "$work/list.xlsx" --all >"$work/out" 2>&1 || { cat "$work/out"; fail "write $1"; }
}

traced_write untouched
[ -z "$(opened)" ] || fail "an untouched list opened $(opened)"
grep -q "0 files written, 5 unchanged, 0 failed" "$work/out" || { cat "$work/out"; fail "untouched counts"; }

# Behind the list's back: a new modification time, and a tag changed in place
# to the same size with the old times put back.
touch "$work/music/s2.mp3"
cp -p "$work/music/s4.mp3" "$work/s4.times"
sed -i 's/Title 4/Title X/' "$work/music/s4.mp3"
touch -r "$work/s4.times" "$work/music/s4.mp3"
sleep 2.2
traced_write "after changes"
[ "$(opened)" = "s2.mp3 s4.mp3 " ] || fail "files changed behind the list: opened '$(opened)', want s2 and s4"
grep -q "1 file written, 4 unchanged, 0 failed" "$work/out" || { cat "$work/out"; fail "counts after changes"; }
grep -q "Title 4" "$work/music/s4.mp3" || fail "s4's row did not write its title back"
# s4 was written and is read once more (once its new times lie in the past);
# s2's entry was renewed by reading it.
sleep 2.2
traced_write again
[ "$(opened)" = "s4.mp3 " ] || fail "the write after: opened '$(opened)', want s4 alone"
traced_write "once more"
[ -z "$(opened)" ] || fail "the third write opened $(opened)"

if command -v soffice >/dev/null && /usr/bin/python3 -c "import uno, openpyxl" 2>/dev/null; then
  /usr/bin/python3 "$here/tests/roundtrip/calc_edit.py" "$work/list.xlsx" "$work/lo-profile" "5:Title v2=typed in Calc" ||
    fail "editing in LibreOffice Calc"
  unzip -p "$work/list.xlsx" xl/workbook.xml | grep -qE '<sheet [^>]*name="tagwell baseline"[^>]*state="hidden"' ||
    fail "Calc's save lost the hidden baseline sheet"
  traced_write "after Calc"
  row5=$(/usr/bin/python3 -c "import openpyxl,sys; print(openpyxl.load_workbook(sys.argv[1]).worksheets[0].cell(5,1).value)" "$work/list.xlsx")
  [ "$(opened)" = "$(basename "$row5") " ] || fail "after Calc's save: opened '$(opened)', want $(basename "$row5") alone"
  grep -q "1 file written, 4 unchanged, 0 failed" "$work/out" || { cat "$work/out"; fail "counts after Calc"; }
else
  echo "LibreOffice or python3-uno missing: the Calc part skipped"
fi

[ "$fails" -eq 0 ] || exit 1
echo "unchanged_rows: ok"
