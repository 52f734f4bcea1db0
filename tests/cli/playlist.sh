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

# ANSI M3U with --absolute: code page 1252, absolute paths, unmappable letters as "?".
data, ls = lines("abs.m3u", "cp1252")
check(not data.startswith(b"\xef\xbb\xbf") and ls[0] == "#EXTM3U", "m3u header")
shown = [l for l in ls if not l.startswith("#")]
check(len(shown) == len(paths), f"m3u paths {len(shown)}")
for line, p in zip(shown, paths):
    try:
        p.encode("cp1252")
        check(line == p, f"m3u absolute {line!r} != {p!r}")
    except UnicodeEncodeError:
        check("?" in line and len(line) == len(p), f"m3u default character {line!r}")
check(open(f"{work}/plain.m3u", "rb").read().replace(b"\r\n", b"\n").count(b"\n") == 1 + 2 * len(paths),
      "plain.m3u lines")
if fails:
    print("FAIL:", *fails, sep="\n  ")
    sys.exit(1)
PY
[ $? -eq 0 ] || exit 1
echo "playlist: ok"
