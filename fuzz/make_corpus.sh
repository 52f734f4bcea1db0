#!/usr/bin/env bash
# Seeds a corpus folder for every fuzz target from real files: MP3 files encoded
# by lame and tagged by mutagen (scripts/make-sample-music.sh) for the tag
# readers, the frame contents of their tags for the content readers, lists and
# settings written by tagwell itself for the workbook and settings parsers, and
# the checked-in CDDB answers of fuzz/seeds/. What a missing tool cannot make
# is left out with a note. Usage: fuzz/make_corpus.sh CORPUS_ROOT TAGWELL_BINARY
set -euo pipefail
corpus=${1:?usage: make_corpus.sh CORPUS_ROOT TAGWELL_BINARY}
tagwell=$(realpath "${2:?usage: make_corpus.sh CORPUS_ROOT TAGWELL_BINARY}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
# An instrumented tagwell must not fail its run over a leak report.
export ASAN_OPTIONS=detect_leaks=0 TAGWELL_CONFIG_DIR="$work/cfg" XDG_STATE_HOME="$work/state"
mkdir -p "$work/cfg" "$work/lists"

# Checked-in seeds, and the hand-built tags of make_seeds.py.
for dir in "$here"/seeds/*/; do
  mkdir -p "$corpus/$(basename "$dir")"
  cp "$dir"* "$corpus/$(basename "$dir")/"
done
/usr/bin/python3 "$here/make_seeds.py" "$corpus/fuzz_id3v2_tag"

# Real MP3 files, and the lists Read makes of them (plain, with subtotals and colours).
if "$here/../scripts/make-sample-music.sh" "$work/music" >/dev/null 2>"$work/music.log"; then
  "$tagwell" read "$work/music" -o "$work/lists/plain.xlsx" >/dev/null 2>&1 || echo "note: tagwell read failed"
  "$tagwell" read "$work/music" -o "$work/lists/outline.xlsx" --outline --colors >/dev/null 2>&1 || true
  "$tagwell" read "$work/music/Blue Hour" -o "$work/lists/one-folder.xlsx" --no-subfolders >/dev/null 2>&1 || true
else
  echo "note: no real MP3 seeds (make-sample-music.sh: $(tail -1 "$work/music.log"))"
  mkdir -p "$work/music"
fi
# Settings as the options dialog writes them.
"$tagwell" options --set outline=1 colors=1 separator='|' codepage=1251 padding=6 proxy-use=1 \
  proxy=proxy.example:3128 proxy-user=alice >/dev/null 2>&1 || echo "note: tagwell options failed"

/usr/bin/python3 - "$corpus" "$work/music" "$work/lists" "$work/cfg" <<'PY'
import os, re, sys, zipfile
corpus, music, lists, cfg = sys.argv[1:5]
MAX = 65536  # the runs' -max_len

def put(target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data[:MAX])

def syncsafe(b):
    return (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]

def frames(data):
    """The (id, content) of each frame of the ID3v2.3/2.4 tag at the start of data."""
    if len(data) < 10 or data[:3] != b'ID3' or data[3] not in (3, 4):
        return
    major, end, at = data[3], 10 + syncsafe(data[6:10]), 10
    while at + 10 <= min(end, len(data)):
        fid = data[at:at + 4]
        if not re.fullmatch(rb'[A-Z0-9]{4}', fid):
            return
        size = syncsafe(data[at + 4:at + 8]) if major == 4 else int.from_bytes(data[at + 4:at + 8], 'big')
        yield fid.decode(), data[at + 10:at + 10 + size]
        at += 10 + size

# Tag readers: the tag and the first audio frames; the whole file read keeps the ID3v1 trailer.
songs = sorted(os.path.join(d, f) for d, _, fs in os.walk(music) for f in fs if f.endswith('.mp3'))
contents = {'fuzz_text_content': [], 'fuzz_desc_text_content': [], 'fuzz_lang_desc_text_content': [],
            'fuzz_url_content': [], 'fuzz_desc_url_content': []}
for i, path in enumerate(songs):
    data = open(path, 'rb').read()
    tag = 10 + syncsafe(data[6:10]) if data[:3] == b'ID3' else 0
    head = data[:tag + 4096]
    put('fuzz_id3v2_tag', 'song%d' % i, head)
    put('fuzz_file_scan', 'song%d' % i, data if len(data) <= MAX else head + data[-128:])
    for fid, content in frames(data):
        kind = ('fuzz_desc_text_content' if fid == 'TXXX' else 'fuzz_desc_url_content' if fid == 'WXXX' else
                'fuzz_lang_desc_text_content' if fid in ('COMM', 'USLT') else
                'fuzz_text_content' if fid[0] == 'T' else 'fuzz_url_content' if fid[0] == 'W' else None)
        if kind:
            contents[kind].append(content)
for target, items in contents.items():
    for j, content in enumerate(dict.fromkeys(items)):
        put(target, 'frame%d' % j, bytes([j % 12]) + content)  # the first byte picks the code page

# A workbook of another writer (openpyxl), with what lists lack: comments,
# formulas, merged cells, a second sheet and defined names.
try:
    import openpyxl
    from openpyxl.comments import Comment
    from openpyxl.styles import Font
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'List'
    for r in range(1, 6):
        ws.cell(row=r, column=1, value='name & <%d>' % r)
        ws.cell(row=r, column=2, value=r * 1.5)
    ws['C1'] = '=SUM(B1:B5)'
    ws['A1'].font = Font(bold=True, color='FF0000')
    ws['A2'].comment = Comment('a note "quoted"', 'tagwell')
    ws.merge_cells('D1:E2')
    ws.freeze_panes = 'A2'
    other = wb.create_sheet('Other sheet')
    other.append([1, 'two', True, None, '=List!B2*2'])
    wb.defined_names.append(openpyxl.workbook.defined_name.DefinedName('Total', attr_text='List!$C$1'))
    wb.save(os.path.join(lists, 'openpyxl.xlsx'))
except Exception as e:
    print('note: no openpyxl workbook seed (%s)' % e)

# Workbooks: each list whole, and its parts with the byte that picks their parser.
kinds = [('worksheets/', 0), ('sharedStrings', 1), ('styles', 2), ('comments', 3), ('workbook.xml', 4),
         ('.rels', 5), ('[Content_Types]', 6)]
for name in sorted(os.listdir(lists)):
    path = os.path.join(lists, name)
    put('fuzz_xlsx_package', name, open(path, 'rb').read())
    with zipfile.ZipFile(path) as z:
        for part in z.namelist():
            selector = next((s for key, s in kinds if key in part), None)
            if selector is None:
                continue
            text = z.read(part)
            put('fuzz_xlsx_parts', '%s-%s' % (name, part.replace('/', '_')), bytes([selector]) + text)
            # Formula texts and cell references for the reference parsers.
            for k, ref in enumerate(sorted(set(re.findall(rb'<f>([^<]*)</f>|(?:ref|sqref)="([^"]*)"', text)))):
                put('fuzz_xlsx_parts', '%s-%s-ref%d' % (name, part.replace('/', '_'), k), bytes([7]) + b''.join(ref))

# Settings written by tagwell.
registry = os.path.join(cfg, 'registry.reg')
if os.path.exists(registry):
    put('fuzz_registry_file', 'registry.reg', open(registry, 'rb').read())
PY
for dir in "$corpus"/*/; do echo "$(basename "$dir"): $(ls "$dir" | wc -l) seeds"; done
