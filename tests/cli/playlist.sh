#!/usr/bin/env bash
# Make Playlist end to end: the sample music read into a workbook, playlists in
# every format written from its rows, and each file checked byte by byte and
# with independent readers (python's XML parser, mutagen on every track named).
# Exits 77 (skipped) when lame or Debian's python3 with mutagen/openpyxl is missing.
set -u
tagwell="$1"
here=$(cd "$(dirname "$0")/../.." && pwd)
command -v lame >/dev/null || { echo "lame missing: skipped"; exit 77; }
/usr/bin/python3 -c "import mutagen, openpyxl" 2>/dev/null || { echo "mutagen/openpyxl missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
"$here/scripts/make-sample-music.sh" "$work/music" >/dev/null || { echo "FAIL: sample music"; exit 1; }
"$tagwell" read "$work/music" -o "$work/list.xlsx" 2>"$work/err" || { echo "FAIL: read"; cat "$work/err"; exit 1; }

fail() { echo "FAIL: $*"; [ -s "$work/err" ] && cat "$work/err"; exit 1; }
pl() { "$tagwell" playlist "$work/list.xlsx" --no-open "$@" 2>"$work/err"; }

cd "$work" || exit 1
mkdir lists
pl --all -o out.m3u8 || fail "m3u8"
pl --all -o lists/out.wpl || fail "wpl"
pl --all --absolute -o abs.m3u || fail "absolute m3u"
# The last format used (WinAmp ANSI) is the default for a name without extension.
pl --all -o plain || fail "plain"
[ -f plain.m3u ] || fail "a name without extension did not get the default format's"
pl --all --format m3u8 -o typed || fail "typed"
[ -f typed.m3u8 ] || fail "--format did not give its extension"
cmp -s typed.m3u8 out.m3u8 || fail "the same rows and format gave different bytes"
# A folder as the file: the dialog's proposed name inside it, in the last format used.
pl --all -o lists || fail "folder"
[ -f "lists/New playlist.m3u8" ] || fail "a folder did not get \"New playlist\" inside it"

# Refusals: an existing file without --force, a format that cannot be told.
pl --all -o out.m3u8; [ $? -eq 2 ] || fail "replaced an existing playlist without --force"
pl --all -o list.txt; [ $? -eq 2 ] || fail "guessed a format for .txt"
[ ! -e list.txt ] || fail "wrote list.txt"
pl --all --force --format wpl -o out.m3u8 || fail "--force"
head -c 5 out.m3u8 | grep -q '<?wpl' || fail "--format wpl did not decide the writer"
pl --all --force -o out.m3u8 || fail "rewrite m3u8"
# Rows without an mp3 path (title and header) make no playlist.
pl --rows 1:3 -o none.m3u8; [ $? -eq 1 ] || fail "a selection without tracks did not fail"
[ ! -e none.m3u8 ] || fail "wrote a playlist without tracks"
ls -a | grep -q '^\.tagwell-playlist' && fail "a side file was left behind"

/usr/bin/python3 - "$work" <<'PY'
import os, sys, openpyxl, mutagen, xml.etree.ElementTree as ET
work = sys.argv[1]
fails = []
def check(cond, what):
    if not cond: fails.append(what)

# The rows as the list holds them, in list order.
ws = openpyxl.load_workbook(f"{work}/list.xlsx").worksheets[0]
header = [c.value for c in ws[3]]
rows = [r for r in ws.iter_rows(min_row=4, values_only=True) if r[0]]
paths = [r[0] for r in rows]
secs = [r[header.index("Duration")].total_seconds() for r in rows]
check(len(paths) == 8, f"rows {len(paths)}")

def lines(name, encoding):
    data = open(f"{work}/{name}", "rb").read()
    check(data.endswith(b"\r\n") and b"\n" not in data.replace(b"\r\n", b""), f"{name}: CR LF line ends")
    return data, data.decode(encoding).split("\r\n")[:-1]

# M3U8: BOM, #EXTM3U, one #EXTINF and one relative path per row.
data, ls = lines("out.m3u8", "utf-8")
check(data.startswith(b"\xef\xbb\xbf#EXTM3U\r\n"), "m3u8 header")
ls[0] = ls[0].lstrip("\ufeff")
check(len(ls) == 1 + 2 * len(paths), f"m3u8 lines {len(ls)}")
for i, p in enumerate(paths):
    info, line = ls[1 + 2 * i], ls[2 + 2 * i]
    seconds, title = info[len("#EXTINF:"):].split(",", 1)
    check(info.startswith("#EXTINF:") and int(seconds) == round(secs[i]), f"m3u8 info {info}")
    tags = mutagen.File(p)
    tit2 = tags.tags.get("TIT2") if tags.tags is not None else None
    expected = str(tit2.text[0]) if tit2 else os.path.basename(p)[:-4]
    check(title == expected, f"m3u8 title {title!r} != {expected!r}")
    check(not line.startswith("/") and os.path.realpath(os.path.join(work, line)) == os.path.realpath(p),
          f"m3u8 path {line}")
    check(mutagen.File(os.path.join(work, line)) is not None, f"m3u8 track unreadable {line}")

# WPL: UTF-8 without BOM, a well-formed SMIL document whose media resolve from lists/.
raw = open(f"{work}/lists/out.wpl", "rb").read()
check(raw.startswith(b'<?wpl version="1.0"?>\r\n<smil>\r\n'), "wpl start")
root = ET.fromstring(raw)
head = root.find("head")
metas = {m.get("name"): m.get("content") for m in head.findall("meta")}
check(metas.get("ItemCount") == str(len(paths)), f"ItemCount {metas}")
check(metas.get("TotalDuration") == str(int(sum(secs) + 0.5)), f"TotalDuration {metas} {sum(secs)}")
check(metas.get("Generator", "").startswith("tagwell COM Add-In"), f"Generator {metas}")
check(head.findtext("title") == "out", f"title {head.findtext('title')}")
srcs = [m.get("src") for m in root.find("body").find("seq").findall("media")]
check([os.path.realpath(os.path.join(work, "lists", s)) for s in srcs] == [os.path.realpath(p) for p in paths],
      f"wpl media {srcs}")
check(all(s.startswith("../music/") for s in srcs), f"wpl relative {srcs}")

# ANSI M3U with --absolute: absolute path lines that are the files' own bytes
# (UTF-8), whatever the code page of the titles.
data = open(f"{work}/abs.m3u", "rb").read()
raw = data.split(b"\r\n")[:-1]
check(not data.startswith(b"\xef\xbb\xbf") and raw[0] == b"#EXTM3U", "m3u header")
shown = [l for l in raw if not l.startswith(b"#")]
check(shown == [os.fsencode(p) for p in paths], f"m3u absolute {shown!r}")
check(all(os.path.isfile(l) for l in shown), "m3u path lines that are no file")
check(open(f"{work}/plain.m3u", "rb").read().replace(b"\r\n", b"\n").count(b"\n") == 1 + 2 * len(paths),
      "plain.m3u lines")
if fails:
    print("FAIL:", *fails, sep="\n  ")
    sys.exit(1)
PY
[ $? -eq 0 ] || exit 1

# ---- Names in other scripts, code pages, volumes, repeated blocks ----
# Four songs whose names are Latin-1 text, Cyrillic, Japanese, and a name that
# is not UTF-8 (the Latin-1 byte E9); titles Été (Latin-1), Ночь, 夜 and none.
mkdir -p intl/Caf$'\xc3\xa9'
src=$(find music -name '01 Dawn.mp3')
cp "$src" "intl/Caf"$'\xc3\xa9'"/01 "$'\xc3\x89t\xc3\xa9'".mp3"
cp "$src" "intl/"$'\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c'".mp3"
cp "$src" "intl/"$'\xe5\xa4\x9c'".mp3"
cp "$src" "intl/caf"$'\xe9'".mp3"
/usr/bin/python3 - intl <<'PY' || fail "tagging intl"
import os, sys
from mutagen.id3 import ID3, TIT2
root = os.fsencode(sys.argv[1])
for name, title in [(b"Caf\xc3\xa9/01 \xc3\x89t\xc3\xa9.mp3", "\u00c9t\u00e9"),
                    (b"\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c.mp3", "\u041d\u043e\u0447\u044c"),
                    (b"\xe5\xa4\x9c.mp3", "\u591c"), (b"caf\xe9.mp3", None)]:
    tags = ID3(os.path.join(root, name))
    tags.delall("TIT2")
    if title: tags.add(TIT2(encoding=3, text=title))
    tags.save()
PY
"$tagwell" read intl -o intl.xlsx 2>"$work/err" || fail "read intl"
ipl() { "$tagwell" playlist intl.xlsx --no-open "$@" 2>"$work/err"; }

# Every path line of each M3U form opens its file by its own bytes; the .m3u
# titles are in code page 1252 (the C locale's), the .m3u8 ones in UTF-8.
export LC_ALL=C
ipl --all -o intl.m3u || fail "intl m3u"
grep -q '^tagwell: playlist of 4 tracks saved to .*intl.m3u$' err || fail "intl m3u: result line"
grep -q 'code page 1252 cannot hold' err || fail "intl m3u: no word of the titles 1252 lacks"
grep -q '^tagwell: 2 titles written with characters replaced' err || fail "intl m3u: titles not counted"
ipl --all -o intl.m3u8 || fail "intl m3u8"
grep -q 'titles' err && fail "intl m3u8: titles reported"
ipl --all --format m3u-short -o short || fail "intl m3u-short"
env LC_ALL=ru_RU.UTF-8 "$tagwell" playlist intl.xlsx --no-open --all -o ru.m3u 2>"$work/err" ||
  fail "intl m3u in code page 1251"
/usr/bin/python3 - "$work" <<'PY' || fail "intl path lines and titles"
import os, sys
work = os.fsencode(sys.argv[1])
fails = []
def entries(name, bom=False):
    data = open(os.path.join(work, name), "rb").read()
    if bom:
        assert data.startswith(b"\xef\xbb\xbf"), name
        data = data[3:]
    lines = data.split(b"\r\n")[:-1]
    titles = {}
    for info, path in zip(lines[1::2], lines[2::2]):
        titles[os.path.basename(path)] = info.split(b",", 1)[1]
        if not os.path.isfile(os.path.join(work, path)):
            fails.append(f"{name}: {path!r} is no file")
    return titles
names = {b"01 \xc3\x89t\xc3\xa9.mp3", b"\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c.mp3", b"\xe5\xa4\x9c.mp3", b"caf\xe9.mp3"}
m3u, m3u8 = entries(b"intl.m3u"), entries(b"intl.m3u8", True)
short, ru = entries(b"short.m3u"), entries(b"ru.m3u")
for name, got in [("m3u", m3u), ("m3u8", m3u8), ("m3u-short", short), ("ru", ru)]:
    if set(got) != names: fails.append(f"{name}: tracks {sorted(got)}")
expect = {"m3u": (m3u, b"\xc9t\xe9", b"????", b"?"),
          "m3u8": (m3u8, "\u00c9t\u00e9".encode(), "\u041d\u043e\u0447\u044c".encode(), "\u591c".encode()),
          "ru": (ru, b"?t?", "\u041d\u043e\u0447\u044c".encode("cp1251"), b"?")}
for name, (got, ete, night, yoru) in expect.items():
    want = [ete, night, yoru, b"caf\\xE9"]
    have = [got.get(n) for n in [b"01 \xc3\x89t\xc3\xa9.mp3", b"\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c.mp3", b"\xe5\xa4\x9c.mp3", b"caf\xe9.mp3"]]
    if have != want: fails.append(f"{name}: titles {have} != {want}")
if fails:
    print("FAIL:", *fails, sep="\n  ")
    sys.exit(1)
PY
unset LC_ALL

# A WPL playlist cannot hold the name that is not UTF-8: left out, named, counted.
ipl --all -o intl.wpl || fail "intl wpl"
grep -q "caf.xE9.mp3" err || fail "intl wpl: the name left out is not named"
grep -q '^tagwell: 1 track left out: ' err || fail "intl wpl: the track left out is not counted"
grep -q '^tagwell: playlist of 3 tracks saved to ' err || fail "intl wpl: result line"
grep -c '<media src=' intl.wpl | grep -qx 3 || fail "intl wpl: media elements"

# A workbook that cannot be opened says so, and nothing about rows.
echo "not a workbook" >broken.xlsx
"$tagwell" playlist broken.xlsx --no-open -o broken.m3u8 2>"$work/err"
[ $? -eq 1 ] || fail "a broken workbook did not fail"
grep -q 'cannot open' err || fail "a broken workbook: no reason"
grep -q 'no playlist written' err && fail "a broken workbook: talk of rows"
[ ! -e broken.m3u8 ] || fail "a broken workbook: a playlist was written"

# Rows without an mp3 path are counted; a block chosen again after another is
# taken again, a block just like the one before it is not.
ipl --rows 1:5 -o rows.m3u8 || fail "rows 1:5"
grep -q '^tagwell: 3 rows left out: the path cell names no .mp3 file' err || fail "rows 1:5: rows without mp3 not counted"
grep -q '^tagwell: playlist of 2 tracks saved' err || fail "rows 1:5: result line"
ipl --rows 4:5,6:7,4:5 -o again.m3u8 || fail "repeated block"
grep -q '^tagwell: playlist of 6 tracks saved' err || fail "a block chosen again after another was dropped"
[ "$(grep -vc '^#' <(tail -c +4 again.m3u8))" = 6 ] || fail "repeated block: path lines"
ipl --rows 4:5,4:5 -o twice.m3u8 || fail "twin block"
grep -q '^tagwell: playlist of 2 tracks saved' err || fail "a block just like the one before it was taken twice"

# Tracks on another file system than the playlist get absolute paths; on the
# same one, relative paths.
shm=/dev/shm
if [ -d "$shm" ] && [ -w "$shm" ] && [ "$(stat -c %d "$shm")" != "$(stat -c %d "$work")" ]; then
  other=$(mktemp -d "$shm/tagwell-playlist.XXXXXX")
  ipl --all --format m3u8 -o "$other/far" || fail "playlist on $shm"
  ipl --all --format m3u8 -o near || fail "playlist beside the music"
  /usr/bin/python3 - "$work" "$other/far.m3u8" "$work/near.m3u8" <<'PY' || fail "paths across file systems"
import os, sys
work, far, near = (os.fsencode(a) for a in sys.argv[1:])
fails = []
for name, absolute in [(far, True), (near, False)]:
    lines = [l for l in open(name, "rb").read()[3:].split(b"\r\n")[:-1] if not l.startswith(b"#")]
    if len(lines) != 4: fails.append(f"{name}: {len(lines)} lines")
    for l in lines:
        if l.startswith(b"/") != absolute or b".." in l: fails.append(f"{name}: {l!r}")
        if not os.path.isfile(os.path.join(os.path.dirname(name), l)): fails.append(f"{name}: {l!r} is no file")
        if absolute and not l.startswith(work): fails.append(f"{name}: {l!r} not below {work!r}")
if fails:
    print("FAIL:", *fails, sep="\n  ")
    sys.exit(1)
PY
  rm -rf "$other"
else
  echo "playlist: only one file system for $work and $shm; the case of two was skipped"
fi
echo "playlist: ok"
