#!/usr/bin/env bash
# What interrupted writes leave, put right by the next Read or Write of the
# folder: a song left only as its backup (NAME.OLD) and its rewritten file
# (NAME.KZR), complete or cut short; a temporary file beside its song; a partial
# copy of a process that has ended. Each case is built from real MP3 files (lame,
# tagged by mutagen); the songs, the list's rows, the log lines and the messages
# on stderr are checked. Exits 77 (skipped) without lame or Debian's python3 with
# mutagen/openpyxl.
set -u
tagwell=$(realpath "$1")
helpers="$(cd "$(dirname "$0")" && pwd)/helpers"
command -v lame >/dev/null || { echo "lame missing: skipped"; exit 77; }
/usr/bin/python3 -c "import mutagen, openpyxl" 2>/dev/null || { echo "mutagen/openpyxl missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
export TAGWELL_STATE_DIR="$work/state"
fails=0
fail() { echo "FAIL $1"; fails=$((fails + 1)); }

/usr/bin/python3 "$helpers/song_lists.py" tone "$work/tone.wav" 30000 23
lame --quiet -b 128 "$work/tone.wav" "$work/tone.mp3" || { echo "FAIL: lame"; exit 1; }
# song TITLE FILE: the tone with an ID3v2.3 title and an ID3v1 trailer.
song() {
  cp "$work/tone.mp3" "$2"
  /usr/bin/python3 -c "
import sys
from mutagen.id3 import ID3, TIT2
t = ID3(); t.add(TIT2(encoding=3, text=sys.argv[1])); t.save(sys.argv[2], v2_version=3, v1=2, padding=lambda i: 0)
" "$1" "$2"
}
title() { /usr/bin/python3 -c "from mutagen.id3 import ID3; import sys; print(ID3(sys.argv[1])['TIT2'])" "$1"; }
log_text() {
  /usr/bin/python3 -c "import sys; print(open(sys.argv[1], 'rb').read().decode('utf-16'))" "$TAGWELL_STATE_DIR/tagwell.log"
}

# The leftovers of each case, built in FOLDER.
leftovers() {
  local f=$1
  mkdir -p "$f"
  song "Old a" "$f/a.OLD"      # an older exchange stopped between its renames:
  song "New a" "$f/a.KZR"      # the rewritten file is complete
  song "Old b" "$f/b.OLD"      # the same, but the rewritten file was cut short
  song "New b" "$f/b.KZR"
  truncate -s 5000 "$f/b.KZR"
  song "Song c" "$f/c.mp3"     # a temporary file beside its song
  head -c 3000 "$f/c.mp3" >"$f/c.KZR"
  song "Song d" "$f/d.mp3"     # a copy whose process has ended (no pid is that large)
  head -c 3000 "$f/d.mp3" >"$f/.tagwell-copy-999999999-0.part"
  song "Song e" "$f/e.mp3"     # files that only look like leftovers stay
  echo "mine" >"$f/e.OLD"
  echo "mine" >"$f/notes.KZR"
}
expect_recovered() {  # FOLDER WHAT
  local f=$1 what=$2 names
  names=$(cd "$f" && LC_ALL=C ls -A | tr '\n' ' ')
  [ "$names" = "a.mp3 b.mp3 c.mp3 d.mp3 e.OLD e.mp3 notes.KZR " ] || fail "$what: folder holds $names"
  [ "$(title "$f/a.mp3" 2>/dev/null)" = "New a" ] || fail "$what: a.mp3 is not the rewritten file"
  [ "$(title "$f/b.mp3" 2>/dev/null)" = "Old b" ] || fail "$what: b.mp3 is not its backup"
  cmp -s "$f/a.mp3" <(song "New a" "$work/ref.mp3"; cat "$work/ref.mp3") || fail "$what: a.mp3 changed"
  local log
  log=$(log_text)
  local a="interrupted write recovered: $f/a.mp3 restored from its complete rewritten file $f/a.KZR;"
  local b="interrupted write recovered: $f/b.mp3 restored from its backup $f/b.OLD;"
  for line in "$a the backup $f/a.OLD was removed" "$b the incomplete rewritten file $f/b.KZR was removed" \
    "interrupted write recovered: leftover temporary file $f/c.KZR beside $f/c.mp3 removed" \
    "interrupted copy recovered: partial copy $f/.tagwell-copy-999999999-0.part removed"; do
    grep -qF "1	Warning	$line" <<<"$log" || fail "$what: no log line \"$line\""
    grep -qF "tagwell: $line" "$work/err" || fail "$what: no message \"$line\" on stderr"
  done
}

# Read recovers the folders it walks, subfolders included, before it lists them.
leftovers "$work/read/sub"
"$tagwell" read "$work/read" -o "$work/read.xlsx" 2>"$work/err" >/dev/null || { fail "read"; cat "$work/err"; }
expect_recovered "$work/read/sub" "read"
listed=$(PYTHONPATH="$helpers" /usr/bin/python3 - "$work/read.xlsx" <<'PY'
import sys, openpyxl, song_lists
rows = song_lists.listed_rows(openpyxl.load_workbook(sys.argv[1]))
print(" ".join(sorted(full.rsplit("/", 1)[1] for _, full in rows)))
PY
)
[ "$listed" = "a.mp3 b.mp3 c.mp3 d.mp3 e.mp3" ] || fail "read listed: $listed"

# Write recovers the folders of its rows before it compares them with their
# files: a and b are found again, and their edited titles written.
mkdir -p "$work/write"
for n in a b c d e; do song "Song $n" "$work/write/$n.mp3"; done
rm -rf "$TAGWELL_STATE_DIR"
"$tagwell" read "$work/write" -o "$work/write.xlsx" 2>/dev/null >/dev/null || fail "read before write"
rm "$work/write/"*.mp3
leftovers "$work/write"
PYTHONPATH="$helpers" /usr/bin/python3 - "$work/write.xlsx" <<'PY' || fail "editing the list"
import sys, openpyxl, song_lists
wb = openpyxl.load_workbook(sys.argv[1])
col = song_lists.columns(wb)
for r, full in song_lists.listed_rows(wb):
    if full.rsplit("/", 1)[1] in ("a.mp3", "b.mp3"):
        wb.worksheets[0].cell(r, col["v2_TIT2"]).value = "Edited " + full[-5]
wb.save(sys.argv[1])
PY
"$tagwell" write "$work/write.xlsx" --all 2>"$work/err" >/dev/null || { fail "write"; cat "$work/err"; }
[ "$(title "$work/write/a.mp3" 2>/dev/null)" = "Edited a" ] || fail "write: a.mp3 not written"
[ "$(title "$work/write/b.mp3" 2>/dev/null)" = "Edited b" ] || fail "write: b.mp3 not written"
names=$(cd "$work/write" && LC_ALL=C ls -A | tr '\n' ' ')
[ "$names" = "a.mp3 b.mp3 c.mp3 d.mp3 e.OLD e.mp3 notes.KZR " ] || fail "write: folder holds $names"
log=$(log_text)
grep -qF "restored from its complete rewritten file $work/write/a.KZR" <<<"$log" || fail "write: a's log line"
grep -qF "restored from its backup $work/write/b.OLD" <<<"$log" || fail "write: b's log line"
grep -qF "leftover temporary file $work/write/c.KZR" <<<"$log" || fail "write: c's log line"
grep -qF "partial copy $work/write/.tagwell-copy-999999999-0.part removed" <<<"$log" || fail "write: d's log line"
results=$(PYTHONPATH="$helpers" /usr/bin/python3 - "$work/write.xlsx" <<'PY'
import sys, openpyxl, song_lists
wb = openpyxl.load_workbook(sys.argv[1])
col = song_lists.columns(wb)["kzr_FileResCode"]
print(" ".join(str(wb.worksheets[0].cell(r, col).value) for r, _ in song_lists.listed_rows(wb)))
PY
)
[ "$results" = "0 0 0 0 0" ] || fail "write: row results $results"

echo "$fails failed"
[ "$fails" -eq 0 ]
