#!/usr/bin/env bash
# What a user sees when something goes wrong: each file a Write could not do on
# stderr as "PATH: code N: text", the log's path, `tagwell log` in UTF-8, the
# reason a workbook is refused (no list, missing, OpenDocument, open in a
# spreadsheet program) with the exit status, and new tags for files that had
# none. Files and workbooks are compared byte for byte where nothing may change;
# mutagen reads what was written.
# Exits 77 (skipped) when lame or Debian's python3 with mutagen/openpyxl is missing.
set -u
tagwell="$1"
helpers=$(cd "$(dirname "$0")/helpers" && pwd)
export PYTHONPATH="$helpers"
source "$helpers/as_nobody.sh"
command -v lame >/dev/null || { echo "lame missing: skipped"; exit 77; }
/usr/bin/python3 -c "import mutagen, openpyxl" 2>/dev/null || { echo "mutagen/openpyxl missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
export TAGWELL_STATE_DIR="$work/state"
music="$work/music"
mkdir -p "$music"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# run ARGS...: runs tagwell with stderr in $work/err; the exit status in $status.
run() { "$tagwell" "$@" 2>"$work/err" >"$work/out"; status=$?; }
expect() {  # expect STATUS TEXT WHAT: the last run's exit status and a text on stderr
  [ "$status" -eq "$1" ] || fail "$3: exit status $status, not $1: $(cat "$work/err")"
  grep -qF -- "$2" "$work/err" || fail "$3: stderr lacks \"$2\": $(cat "$work/err")"
}
sums() { (cd "$work" && find music list.xlsx -type f -print0 | sort -z | xargs -0 sha256sum); }

# Songs: tagged (ID3v2.4), untagged, ID3v1 only, and one the owner may not write.
/usr/bin/python3 "$helpers/song_lists.py" tone "$work/tone.wav" 22050 20
for n in tagged bare v1only "rö"; do
  lame --quiet -b 128 "$work/tone.wav" "$music/$n.mp3" || { echo "FAIL: lame"; exit 1; }
done
/usr/bin/python3 - "$music" <<'PY' || { echo "FAIL: tagging"; exit 1; }
import sys
from mutagen.id3 import ID3, TIT2
folder = sys.argv[1]
for name in ("tagged", "rö"):
    tags = ID3()
    tags.add(TIT2(encoding=3, text="Old " + name))
    tags.save(f"{folder}/{name}.mp3", v2_version=4)
with open(f"{folder}/v1only.mp3", "ab") as f:
    f.write(b"TAG" + b"v1 title".ljust(30, b"\0") + b"\0" * 30 * 2 + b"1999" + b"\0" * 30 + b"\x11")
PY
chmod a-w "$music/rö.mp3"

"$tagwell" read "$music" -o "$work/list.xlsx" 2>"$work/err" || { echo "FAIL: read"; cat "$work/err"; exit 1; }
# The user types a title into every row and an ID3v1 title for the untagged file.
/usr/bin/python3 - "$work/list.xlsx" <<'PY' || { echo "FAIL: editing the list"; exit 1; }
import sys, openpyxl, song_lists
path = sys.argv[1]
wb = openpyxl.load_workbook(path)
ws = wb.worksheets[0]
col = song_lists.columns(wb)
for r, full in song_lists.listed_rows(wb):
    name = full.rsplit("/", 1)[1][:-4]
    assert ws.cell(r, col["v2_"]).value in (None, "", "v2.4"), ws.cell(r, col["v2_"]).value
    ws.cell(r, col["v2_TIT2"]).value = "New " + name
    if name == "bare":
        ws.cell(r, col["v1_Title"]).value = "v1 typed"
wb.save(path)
PY

# --- a workbook that a spreadsheet program holds open is left alone ---
sums >"$work/before.sums"
printf ',alice,musicbox,13.12.2026 19:35,file:///home/alice/.config/libreoffice/4;' >"$work/.~lock.list.xlsx#"
run write "$work/list.xlsx" --all
expect 1 "is open in LibreOffice (lock file $work/.~lock.list.xlsx#, by alice on musicbox)" "write with a LibreOffice lock"
grep -qF -- "--force" "$work/err" || fail "the lock message does not name --force: $(cat "$work/err")"
run grid "$work/list.xlsx"
expect 1 "is open in LibreOffice" "grid with a LibreOffice lock"
rm "$work/.~lock.list.xlsx#"
: >"$work/~\$list.xlsx"
run write "$work/list.xlsx" --all
expect 1 "is open in Excel (lock file $work/~\$list.xlsx)" "write with an Excel lock"
sums >"$work/after.sums"
diff "$work/before.sums" "$work/after.sums" >/dev/null || fail "a refused write changed files: $(diff "$work/before.sums" "$work/after.sums")"

# --- --force writes; the read-only file is reported and makes the exit status 1 ---
run write "$work/list.xlsx" --all --force
expect 1 "$music/rö.mp3: code 28: Read only file" "write --force with a read-only file"
expect 1 "1 problem logged in $TAGWELL_STATE_DIR/tagwell.log (tagwell log prints it)" "the log's path"
grep -qF "saved $work/list.xlsx" "$work/err" || fail "the forced write did not save the list: $(cat "$work/err")"
rm "$work/~\$list.xlsx"
/usr/bin/python3 - "$music" "$work/list.xlsx" <<'PY' || fail "tags after the forced write"
import sys, openpyxl, song_lists
from mutagen.id3 import ID3
music, listpath = sys.argv[1], sys.argv[2]
fails = []
def check(cond, what):
    if not cond: fails.append(what)
tagged = ID3(f"{music}/tagged.mp3")
check(str(tagged["TIT2"]) == "New tagged" and tagged.version[:2] == (2, 4), f"tagged: {tagged.get('TIT2')} {tagged.version}")
# Files without an ID3v2 tag get one in ID3v2.3, the version for new tags.
for name in ("bare", "v1only"):
    tags = ID3(f"{music}/{name}.mp3")
    check(str(tags.get("TIT2")) == "New " + name, f"{name}: TIT2 {tags.get('TIT2')}")
    check(tags.version[:2] == (2, 3), f"{name}: version {tags.version}")
bare = open(f"{music}/bare.mp3", "rb").read()
check(bare[-128:-120] == b"TAGv1 ty", f"bare: no ID3v1 trailer {bare[-128:-100]!r}")
v1only = open(f"{music}/v1only.mp3", "rb").read()
check(v1only[-128:-117] == b"TAGv1 title", "v1only: its trailer changed")
check(str(ID3(f"{music}/rö.mp3")["TIT2"]) == "Old rö", "the read-only file changed")
wb = openpyxl.load_workbook(listpath)
ws = wb.worksheets[0]
col = song_lists.columns(wb)
rows = {full.rsplit("/", 1)[1]: r for r, full in song_lists.listed_rows(wb)}
codes = {name: ws.cell(r, col["kzr_FileResCode"]).value for name, r in rows.items()}
check(codes == {"tagged.mp3": 0, "bare.mp3": 0, "v1only.mp3": 0, "rö.mp3": 28}, f"result codes {codes}")
# The version cells show the new tags, so that the rows' next edits find them.
versions = {name: (ws.cell(r, col["v2_"]).value, ws.cell(r, col["v1_"]).value) for name, r in rows.items()}
check(versions["bare.mp3"] == ("v2.3", "v1.0") and versions["v1only.mp3"][0] == "v2.3", f"version cells {versions}")
if fails:
    print(*fails, sep="\n")
    sys.exit(1)
PY

# --- the log as UTF-8 ---
run log
[ "$status" -eq 0 ] || fail "log: exit status $status"
/usr/bin/python3 -c 'import sys; sys.stdin.buffer.read().decode("utf-8")' <"$work/out" || fail "the log is not UTF-8"
grep -qF "processing ERROR at XL row #" "$work/out" || fail "the log lacks the error line: $(cat "$work/out")"
grep -qF "full file name <$music/rö.mp3>" "$work/out" || fail "the log lacks the file's path: $(cat "$work/out")"
grep -q $'\r' "$work/out" && fail "the printed log keeps CR line ends"
run log --path
[ "$(cat "$work/out")" = "$TAGWELL_STATE_DIR/tagwell.log" ] || fail "log --path: $(cat "$work/out")"
run log --clear
[ "$status" -eq 0 ] && [ ! -s "$TAGWELL_STATE_DIR/tagwell.log" ] || fail "log --clear: exit $status"
rm -f "$TAGWELL_STATE_DIR/tagwell.log"
run log
[ "$status" -eq 0 ] && [ ! -s "$work/out" ] || fail "an absent log: exit $status, output $(cat "$work/out")"

# --- a workbook that is no list, or no workbook at all ---
/usr/bin/python3 - "$work" <<'PY'
import sys, zipfile, openpyxl
work = sys.argv[1]
wb = openpyxl.Workbook(); wb.active["A1"] = "not a list"; wb.save(f"{work}/notalist.xlsx")
# An OpenDocument spreadsheet: the stored "mimetype" entry first, here under an .xlsx name.
with zipfile.ZipFile(f"{work}/disguised.xlsx", "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr("content.xml", "<office:document-content/>", zipfile.ZIP_DEFLATED)
PY
cp "$work/notalist.xlsx" "$work/notalist.before"
run write "$work/notalist.xlsx" --all
expect 1 "$work/notalist.xlsx: code 35: (xl) Column names not found: sheet Sheet is not a list" "write on no list"
cmp -s "$work/notalist.xlsx" "$work/notalist.before" || fail "write on no list changed the workbook"
run playlist "$work/notalist.xlsx" --all --no-open -o "$work/p.m3u"
expect 1 "sheet Sheet is not a list made by Read" "playlist on no list"
[ -e "$work/p.m3u" ] && fail "a playlist was written from no list"
run webinfo "$work/notalist.xlsx" --all --server http://127.0.0.1:9
expect 1 "sheet Sheet is not a list made by Read" "webinfo on no list"
run info "$music/tagged.mp3" "$work/gone.mp3"
expect 1 "$work/gone.mp3: code 14: File not found: No such file or directory" "info of a missing file"
grep -qF '"name":"tagged"' "$work/out" || fail "info did not go on after a missing file"
run write "$work/missing.xlsx"
expect 2 "$work/missing.xlsx does not exist" "a missing workbook"
run read "$work/no such folder"
expect 2 "$work/no such folder does not exist" "a missing folder"
run read "$work/notalist.xlsx"
expect 2 "$work/notalist.xlsx is not a folder" "a file given as the folder"
for book in disguised.xlsx notalist.ods; do
  [ "$book" = notalist.ods ] && cp "$work/notalist.xlsx" "$work/notalist.ods"
  run write "$work/$book" --all
  expect 2 "$work/$book is an OpenDocument spreadsheet" "$book"
  grep -qF "libreoffice --headless --convert-to xlsx" "$work/err" || fail "$book: no way to convert named"
done

# --- a file Read cannot open: run as another user, as root's permissions bind nobody ---
if can_run_as_nobody "$tagwell"; then
  chmod a+rx "$work"
  mkdir -p "$work/nobody/m"
  cp "$music/tagged.mp3" "$work/nobody/m/ok.mp3"
  cp "$music/tagged.mp3" "$work/nobody/m/secret.mp3"
  chmod -R a+rwX "$work/nobody"
  chmod 000 "$work/nobody/m/secret.mp3"
  TAGWELL_CONFIG_DIR="$work/nobody/cfg" TAGWELL_STATE_DIR="$work/nobody/state" \
    as_nobody "$tagwell" read "$work/nobody/m" -o "$work/nobody/l.xlsx" \
    2>"$work/err" >"$work/out"
  status=$?
  expect 1 "$work/nobody/m/secret.mp3: code 17: Failed attempt to open file to read data: Permission denied" \
    "read of a file that cannot be opened"
  grep -qF "2 mp3 files listed in $work/nobody/l.xlsx" "$work/err" || fail "the list of that read was not saved: $(cat "$work/err")"
else
  echo "not root, or no setpriv: a file that Read cannot open is not tried"
fi

[ $failures -eq 0 ] || exit 1
echo "errors: ok"
