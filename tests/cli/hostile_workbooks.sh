#!/usr/bin/env bash
# Hostile workbooks are refused with a clear error, quickly and within a small
# memory limit (ulimit -v), and are left as they were: a sheet of 500 MB of
# <x/> in a 500 KB file, four such sheets, and one whose zip entry records a
# small inflated size. A list made by `tagwell read` still opens under the same
# limit. The limit is left out for a sanitizer build, which reserves far more
# address space than it uses.
set -u
tagwell=$(realpath "$1")
[ -x /usr/bin/python3 ] || { echo "skip: /usr/bin/python3 is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" XDG_STATE_HOME="$work/state"
mkdir -p "$work/cfg" "$work/music"
fails=0
fail() { echo "FAIL $1"; fails=$((fails + 1)); }
ok() { echo "ok   $1"; }

limit_kb=600000
if grep -aq __asan_init "$tagwell" "$(dirname "$tagwell")"/libtagwell.so* 2>/dev/null; then
  echo "note: sanitizer build, no address-space limit"
  limit_kb=unlimited
fi

/usr/bin/python3 - "$work" <<'PY'
import os, struct, sys, zlib
out = sys.argv[1]
SHEET_TYPE = ('<Override PartName="/xl/worksheets/sheet%d.xml" '
              'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>')
def types(n):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
            ''.join(SHEET_TYPE % i for i in range(1, n + 1)) + '</Types>')
ROOT_RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
             'officeDocument" Target="xl/workbook.xml"/></Relationships>')
def workbook(n):
    return ('<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>' +
            ''.join('<sheet name="S%d" sheetId="%d" r:id="rId%d"/>' % (i, i, i) for i in range(1, n + 1)) +
            '</sheets></workbook>')
def book_rels(n):
    return ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            ''.join('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                    'relationships/worksheet" Target="worksheets/sheet%d.xml"/>' % (i, i) for i in range(1, n + 1)) +
            '</Relationships>')

def deflate(chunks):
    """Deflates the byte strings one after the other: (data, crc, size)."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    data, crc, size = [], 0, 0
    for chunk in chunks:
        data.append(c.compress(chunk)); crc = zlib.crc32(chunk, crc); size += len(chunk)
    data.append(c.flush())
    return b''.join(data), crc, size

# A sheet whose cells are followed by 500 MB of <x/>, about 500 KB deflated.
block = b'<x/>' * (1 << 18)
junk = deflate([b'<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                b'<sheetData><row r="1"><c r="A1"><v>1</v></c></row>'] + [block] * 500 +
               [b'</sheetData></worksheet>'])

def write_zip(path, entries, recorded={}):
    """entries: [(name, (data, crc, size))]; recorded: name -> the inflated size its headers record."""
    local, central = bytearray(), bytearray()
    for name, (data, crc, size) in entries:
        n = name.encode()
        told = recorded.get(name, size)
        offset = len(local)
        local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0, crc, len(data), told, len(n), 0) + n + data
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0, crc, len(data), told,
                               len(n), 0, 0, 0, 0, 0, offset) + n
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(central), len(local), 0)
    with open(path, 'wb') as f:
        f.write(bytes(local) + bytes(central) + end)

def book(n):
    return [('[Content_Types].xml', deflate([types(n).encode()])), ('_rels/.rels', deflate([ROOT_RELS.encode()])),
            ('xl/workbook.xml', deflate([workbook(n).encode()])),
            ('xl/_rels/workbook.xml.rels', deflate([book_rels(n).encode()]))]

write_zip(os.path.join(out, 'junk-sheet.xlsx'), book(1) + [('xl/worksheets/sheet1.xml', junk)])
write_zip(os.path.join(out, 'four-junk-sheets.xlsx'), book(4) + [('xl/worksheets/sheet%d.xml' % i, junk) for i in range(1, 5)])
write_zip(os.path.join(out, 'forged-sizes.xlsx'), book(1) + [('xl/worksheets/sheet1.xml', junk)],
          recorded={'xl/worksheets/sheet1.xml': 4096})
PY
[ -s "$work/forged-sizes.xlsx" ] || { fail "making the hostile workbooks"; exit 1; }

# Runs a tagwell command under the memory limit: status, and stderr in $work/err.
limited() {
  (ulimit -v "$limit_kb"; timeout 120 "$tagwell" "$@") >/dev/null 2>"$work/err"
}

for name in junk-sheet four-junk-sheets forged-sizes; do
  book="$work/$name.xlsx"
  cp "$book" "$work/before.xlsx"
  limited write "$book" --all
  status=$?
  if [ $status -ne 1 ]; then
    fail "$name: status $status (expected 1): $(head -c 400 "$work/err")"
  elif ! grep -qE 'cannot open .*(inflates to more than 100 times its compressed size|inflates to more than the 4096 bytes its zip entry records)' "$work/err"; then
    fail "$name: no clear error: $(head -c 400 "$work/err")"
  elif ! cmp -s "$book" "$work/before.xlsx"; then
    fail "$name: the workbook was changed"
  else
    ok "$name refused: $(grep -o 'part .*' "$work/err" | head -1)"
  fi
done

# A real list, read from two MPEG files, opens and is saved under the same limit.
frame() { printf '\xff\xfb\x90\x64'; head -c 413 /dev/zero; }
for n in 1 2; do
  { printf 'ID3\x03\x00\x00\x00\x00\x00\x11TIT2\x00\x00\x00\x07\x00\x00\x00Song %d' "$n"; for _ in $(seq 40); do frame; done; } \
    >"$work/music/song$n.mp3"
done
"$tagwell" read "$work/music" -o "$work/list.xlsx" >/dev/null 2>"$work/err" || fail "read: $(cat "$work/err")"
if limited grid "$work/list.xlsx" --rows 4; then
  ok "a list made by Read opens under the limit"
else
  fail "a list made by Read does not open under the limit: $(cat "$work/err")"
fi

[ $fails -eq 0 ] && echo "all hostile workbook checks passed"
exit $((fails > 0))
