#!/usr/bin/python3
# The lossless round trip: the corpus of corpus.py is read into lists, written back unedited, re-saved and
# edited; each file may change only where a cell was edited. Usage: roundtrip.py TAGWELL [--keep]
# (keep the temp folder). One FAIL line per file and fault, a summary by class; exit 1 on any failure.
import hashlib
import io
import os
import posixpath
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.utils.cell import range_boundaries
from openpyxl.workbook.defined_name import DefinedName
from mutagen import id3

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus as corpus_module  # noqa: E402

TAGWELL = os.path.abspath(sys.argv[1])
KEEP = "--keep" in sys.argv[2:]

failures = []  # (phase, file, fault class, detail)


def fail(phase, rel, cls, detail=""):
    failures.append((phase, rel, cls, detail))
    print("FAIL [%s] %s: %s%s" % (phase, rel, cls, ": " + detail if detail else ""), flush=True)


def short(value, limit=70):
    text = repr(value)
    return text if len(text) <= limit else text[:limit - 3] + "..."


# ---- the parts of an MP3 file ----------------------------------------------

def split_file(data):
    """ID3v2 tag (with footer), audio, Lyrics3 block and ID3v1 trailer of a file."""
    start = 0
    if data[:3] == b"ID3" and len(data) >= 10:
        s = data[6:10]
        start = 10 + (s[0] << 21 | s[1] << 14 | s[2] << 7 | s[3])
        if data[5] & 0x10:
            start += 10
    end = len(data)
    v1 = b""
    if end - start >= 128 and data[end - 128:end - 125] == b"TAG":
        v1 = data[end - 128:]
        end -= 128
    lyrics = b""
    if data[end - 9:end] == b"LYRICS200" and data[end - 15:end - 9].isdigit():
        size = int(data[end - 15:end - 9]) + 15
        if data[end - size:end - size + 11] == b"LYRICSBEGIN":
            lyrics = data[end - size:end]
            end -= size
    return {"v2": data[:start], "audio": data[start:end], "lyrics": lyrics, "v1": v1}


def mutagen_view(data):
    """(version, {key: str(frame)}, {key: encoding}) of the ID3v2 tag, or None when there is none."""
    try:
        tags = id3.ID3(io.BytesIO(data), translate=False, load_v1=False)
    except id3.ID3NoHeaderError:
        return None
    values = {k: str(v) for k, v in tags.items()}
    encodings = {k: int(v.encoding) for k, v in tags.items() if hasattr(v, "encoding")}
    return tags.version, values, encodings


V1_FIELDS = (("title", 3, 33), ("artist", 33, 63), ("album", 63, 93), ("year", 93, 97), ("comment", 97, 127),
             ("genre", 127, 128))


def v1_title(v1):
    return v1[3:33].rstrip(b"\x00 ").decode("latin-1")


def compare_v2(phase, rel, before, after, expected=None):
    """Reports how the ID3v2 tags differ; `expected` maps the frame keys of the
    edited cells to the values mutagen must see afterwards (None: no such frame).
    Every other frame must read as before."""
    expected = expected or {}
    if before == after and not expected:
        return
    try:
        vb, va = mutagen_view(before), mutagen_view(after)
    except Exception as e:  # mutagen could not read one of the tags
        fail(phase, rel, "tag unreadable by mutagen after write", str(e))
        return
    if vb is None and va is None:
        return
    if vb is None or va is None:
        fail(phase, rel, "ID3v2 tag added" if vb is None else "ID3v2 tag removed")
        return
    (verb, fb, eb), (vera, fa, ea) = vb, va
    if verb != vera:
        fail(phase, rel, "ID3v2 version changed", "v2.%d -> v2.%d" % (verb[1], vera[1]))
    for key, value in expected.items():
        got = fa.get(key)
        if got != value:
            fail(phase, rel, "edited frame wrong", "%s %s, expected %s" % (key, short(got), short(value)))
    lost = [k for k in fb if k not in fa and k not in expected]
    added = [k for k in fa if k not in fb and k not in expected]
    changed = [k for k in fb if k in fa and fb[k] != fa[k] and k not in expected]
    if lost:
        fail(phase, rel, "frames lost", "; ".join("%s %s" % (k, short(fb[k], 50)) for k in lost))
    if added:
        fail(phase, rel, "frames added", "; ".join("%s %s" % (k, short(fa[k], 50)) for k in added))
    if changed:
        fail(phase, rel, "frame values changed", "; ".join("%s %s -> %s" % (k, short(fb[k], 50), short(fa[k], 50))
                                                          for k in changed))
    # An edited cell rewrites every frame of its column (all COMM frames of a
    # COMM cell): their values must stay, their text encoding may follow the
    # writer's rules.
    edited_ids = {k.split(":")[0] for k in expected}
    recoded = [k for k in eb if k in ea and eb[k] != ea[k] and k not in expected and k.split(":")[0] not in edited_ids]
    if recoded:
        fail(phase, rel, "frame encodings changed", ", ".join("%s %d->%d" % (k, eb[k], ea[k]) for k in recoded))
    if not (verb != vera or lost or added or changed or recoded or expected) and before != after:
        fail(phase, rel, "tag bytes differ with the same frames", layout_difference(before, after))


def raw_frames(tag):
    """(frame ID, flags, stored bytes) of each frame of a tag, and the padding
    length; None where the layout is too unusual for this simple walk."""
    version, flags = tag[3], tag[5]
    body = tag[10:]
    if flags & 0x10:
        body = body[:-10]
    if version == 3 and flags & 0x80:
        body = body.replace(b"\xff\x00", b"\xff")
    pos = 0
    if flags & 0x40:
        if version == 3:
            pos = 4 + struct.unpack(">I", body[:4])[0]
        else:
            pos = body[0] << 21 | body[1] << 14 | body[2] << 7 | body[3]
    frames = []
    while pos + 10 <= len(body) and body[pos] != 0:
        fid = body[pos:pos + 4].decode("latin-1")
        s = body[pos + 4:pos + 8]
        size = (s[0] << 21 | s[1] << 14 | s[2] << 7 | s[3]) if version == 4 else struct.unpack(">I", s)[0]
        if pos + 10 + size > len(body):
            return None
        frames.append((fid, body[pos + 8:pos + 10], body[pos + 10:pos + 10 + size]))
        pos += 10 + size
    return frames, len(body) - pos


def layout_difference(before, after):
    """What differs between two tags whose frames read the same."""
    parts = []
    if before[5] != after[5]:
        parts.append("header flags %02x -> %02x" % (before[5], after[5]))
    if len(before) != len(after):
        parts.append("tag size %d -> %d" % (len(before), len(after)))
    rb, ra = raw_frames(before), raw_frames(after)
    if rb is None or ra is None:
        return ", ".join(parts) or "bytes inside the tag"
    (fb, padb), (fa, pada) = rb, ra
    if [f[0] for f in fb] != [f[0] for f in fa]:
        parts.append("frame order %s -> %s" % (",".join(f[0] for f in fb), ",".join(f[0] for f in fa)))
    else:
        for (idb, flb, db), (_, fla, da) in zip(fb, fa):
            if flb != fla:
                parts.append("%s frame flags %s -> %s" % (idb, flb.hex(), fla.hex()))
            if db != da:
                parts.append("%s stored bytes %s -> %s" % (idb, short(db, 40), short(da, 40)))
    if padb != pada:
        parts.append("padding %d -> %d" % (padb, pada))
    return ", ".join(parts) or "bytes inside the tag"


def compare_file(phase, rel, before, after, v2_expected=None, v1_expected=None):
    """Reports each part of a file that differs from its state before the write."""
    pb, pa = split_file(before), split_file(after)
    compare_v2(phase, rel, pb["v2"], pa["v2"], v2_expected)
    if pb["audio"] != pa["audio"]:
        fail(phase, rel, "audio bytes changed", "%d -> %d bytes, sha256 %s -> %s" % (
            len(pb["audio"]), len(pa["audio"]), hashlib.sha256(pb["audio"]).hexdigest()[:12],
            hashlib.sha256(pa["audio"]).hexdigest()[:12]))
    if pb["lyrics"] != pa["lyrics"]:
        fail(phase, rel, "Lyrics3 block changed", "%d -> %d bytes" % (len(pb["lyrics"]), len(pa["lyrics"])))
    v1b, v1a = pb["v1"], pa["v1"]
    if v1_expected is not None:
        if not v1a or v1_title(v1a) != v1_expected:
            fail(phase, rel, "edited ID3v1 title wrong", "%s, expected %s" % (
                short(v1_title(v1a)) if v1a else "no trailer", short(v1_expected)))
        fields = [name for name, a, b in V1_FIELDS if name != "title" and v1b[a:b] != v1a[a:b]]
        if v1a and fields:
            fail(phase, rel, "ID3v1 fields changed", ", ".join("%s %s -> %s" % (
                n, short(v1b[a:b]), short(v1a[a:b])) for n, a, b in V1_FIELDS if n in fields))
    elif v1b != v1a:
        if not v1a or not v1b:
            fail(phase, rel, "ID3v1 trailer removed" if v1b else "ID3v1 trailer added")
        else:
            fail(phase, rel, "ID3v1 fields changed", ", ".join("%s %s -> %s" % (n, short(v1b[a:b]), short(v1a[a:b]))
                                                               for n, a, b in V1_FIELDS if v1b[a:b] != v1a[a:b]))
    if before != after and v2_expected is None and v1_expected is None and not [
            f for f in failures if f[0] == phase and f[1] == rel]:
        fail(phase, rel, "bytes differ", "sha256 %s -> %s" % (hashlib.sha256(before).hexdigest()[:12],
                                                               hashlib.sha256(after).hexdigest()[:12]))


# ---- folders and lists -------------------------------------------------------

def snapshot(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def env():
    return dict(os.environ, TAGWELL_CONFIG_DIR=os.path.join(WORK, "config"),
                TAGWELL_STATE_DIR=os.path.join(WORK, "state"), LC_ALL="C.UTF-8")


def run_tagwell(phase, args):
    try:
        run = subprocess.run([TAGWELL] + args, capture_output=True, text=True, env=env(), timeout=300)
    except subprocess.TimeoutExpired:
        fail(phase, "(tagwell %s)" % args[0], "no answer within 300 s")
        return False
    if run.returncode != 0:
        fail(phase, "(tagwell %s)" % args[0], "exit status %d" % run.returncode,
             " | ".join(run.stderr.strip().splitlines()[-5:]))
    return run.returncode == 0


FORBIDDEN = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")
ESCAPED = re.compile("_x([0-9A-Fa-f]{4})_")
MAIN_NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL_NS = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"


def ooxml_texts(path):
    """{(row, column): text} of the first sheet's text cells, decoded as Excel and
    LibreOffice decode them: the escapes _xHHHH_ (characters XML cannot carry;
    _x005F_ for an underscore that starts one) become their characters. openpyxl
    leaves these escapes as they are, or drops parts of them."""
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        book = ET.fromstring(z.read("xl/workbook.xml"))
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        first = book.find(MAIN_NS + "sheets")[0].get(REL_NS + "id")
        target = next(r.get("Target") for r in rels if r.get("Id") == first)
        part = target.lstrip("/") if target.startswith("/") else posixpath.normpath("xl/" + target)
        shared = []
        if "xl/sharedStrings.xml" in names:
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(MAIN_NS + "si"):
                # Phonetic runs (rPh) are not part of the text.
                texts = [t.text or "" for t in si.iter(MAIN_NS + "t")]
                phonetic = [t.text or "" for r in si.iter(MAIN_NS + "rPh") for t in r.iter(MAIN_NS + "t")]
                shared.append("".join(texts[:len(texts) - len(phonetic)] if phonetic else texts))
        cells = {}
        for c in ET.fromstring(z.read(part)).iter(MAIN_NS + "c"):
            kind = c.get("t")
            if kind == "s":
                text = shared[int(c.find(MAIN_NS + "v").text)]
            elif kind == "inlineStr":
                text = "".join(t.text or "" for t in c.iter(MAIN_NS + "t"))
            elif kind == "str":
                v = c.find(MAIN_NS + "v")
                text = v.text or "" if v is not None else ""
            else:
                continue
            col, row = openpyxl.utils.cell.coordinate_from_string(c.get("r"))
            cells[(row, openpyxl.utils.cell.column_index_from_string(col))] = \
                ESCAPED.sub(lambda m: chr(int(m.group(1), 16)), text)
    return cells


def ooxml_escape(text):
    """A text as a cell of an .xlsx must hold it: a literal _xHHHH_ gets _x005F_
    before it, characters XML cannot carry become _xHHHH_."""
    text = re.sub("_(x[0-9A-Fa-f]{4}_)", r"_x005F_\1", text)
    return FORBIDDEN.sub(lambda m: "_x%04X_" % ord(m.group()), text)


def restore_texts(wb, readable):
    """openpyxl reads a shared string "_x005F_x0041_" as "_x0041_" and saves it
    so, which would turn a title "_x0041_" into "A" on the way back: put each text
    cell back into its escaped form, as a spreadsheet program would save it."""
    ws = wb.worksheets[0]
    for (row, col), text in ooxml_texts(readable).items():
        cell = ws.cell(row, col)
        if isinstance(cell.value, str) and cell.value != ooxml_escape(text):
            cell.value = ooxml_escape(text)


def load_list(phase, path, label=None):
    """The workbook as openpyxl reads it, and the file it was read from. A list
    that is not well-formed is reported (unless phase is None) and read from a
    copy whose forbidden characters are escaped, so later checks still run."""
    try:
        return openpyxl.load_workbook(path), path
    except Exception as e:
        if phase is not None:
            fail(phase, label or os.path.basename(path), "list not readable by openpyxl", short(str(e), 120))
    repaired = path + ".repaired.xlsx"
    with zipfile.ZipFile(path) as zin, zipfile.ZipFile(repaired, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item)
            if item.filename.endswith((".xml", ".rels")):
                text = data.decode("utf-8", errors="surrogatepass")
                data = FORBIDDEN.sub(lambda m: "_x%04X_" % ord(m.group()), text).encode("utf-8", "surrogatepass")
            zout.writestr(item, data)
    return openpyxl.load_workbook(repaired), repaired


class ListSheet:
    """The list sheet of a workbook: columns by their sheet-level names, rows by file."""

    def __init__(self, wb, root):
        self.wb = wb
        self.ws = wb.worksheets[0]
        self.col = {}
        for d in wb.defined_names.definedName:
            if d.localSheetId == 0 and "!" in (d.attr_text or ""):
                try:
                    self.col[d.name] = range_boundaries(d.attr_text.split("!")[1].replace("$", ""))[0]
                except (ValueError, TypeError):
                    pass
        self.rows = {}
        full = self.col.get("kzr_FileNameFull")
        if full is not None:
            for r in range(1, self.ws.max_row + 1):
                value = self.ws.cell(r, full).value
                if isinstance(value, str) and value.startswith(root + "/"):
                    self.rows[os.path.relpath(value, root)] = r

    def cell(self, rel, name):
        return self.ws.cell(self.rows[rel], self.col[name])


def copy_corpus(name):
    root = os.path.join(WORK, name)
    shutil.copytree(PRISTINE, root)
    return root


def read_list(phase, root, listname):
    path = os.path.join(WORK, listname)
    ok = run_tagwell(phase, ["read", root, "-o", path])
    return path if ok and os.path.exists(path) else None


def check_rows(phase, sheet):
    for rel in sorted(CORPUS.makers):
        if rel not in sheet.rows:
            fail(phase, rel, "no row in the list")


def check_tree(phase, root, handled=None):
    """Compares the folder after a write with the pristine corpus, file by file;
    `handled` maps the files the caller checks itself to where they should be."""
    handled = handled or {}
    after = snapshot(root)
    renamed = {}
    for rel in sorted(BEFORE):
        if rel in handled:
            continue
        if rel not in after:
            twins = [r for r in after if r not in BEFORE and (after[r] == BEFORE[rel] or r.lower() == rel.lower())]
            if not twins:
                fail(phase, rel, "file gone")
                continue
            fail(phase, rel, "file renamed", "now " + twins[0])
            renamed[twins[0]] = rel
            if after[twins[0]] != BEFORE[rel]:
                compare_file(phase, rel, BEFORE[rel], after[twins[0]])
            continue
        if after[rel] == BEFORE[rel]:
            continue
        if phase != "unedited" and UNEDITED_AFTER.get(rel) == after[rel]:
            fail(phase, rel, "same change as the unedited round trip")
            continue
        compare_file(phase, rel, BEFORE[rel], after[rel])
    for rel in sorted(set(after) - set(BEFORE) - set(handled.values()) - set(renamed)):
        fail(phase, rel, "new file after write", "%d bytes" % len(after[rel]))
    return after


def show_log():
    log = os.path.join(WORK, "state", "tagwell.log")
    if os.path.exists(log):
        raw = open(log, "rb").read()
        text = raw.decode("utf-16", errors="replace")
        lines = [line for line in text.splitlines() if line.strip()]
        for line in lines[-15:]:
            print("  log: " + line)
        os.remove(log)


# ---- the phases ------------------------------------------------------------------

def round_trip(phase, read_options=(), resave=None):
    """Read a fresh copy of the corpus, let `resave` rewrite the list in place
    (another program saving it), write every row back unedited and compare.
    Returns the list as read, the folder and its files afterwards."""
    root = copy_corpus(phase)
    listpath = os.path.join(WORK, phase + ".xlsx")
    if not run_tagwell(phase, ["read", root, "-o", listpath, *read_options]):
        return None
    as_read = os.path.join(WORK, phase + "-as-read.xlsx")
    shutil.copy(listpath, as_read)
    wb, _ = load_list(None, listpath)  # phase_list reports a list openpyxl cannot read
    check_rows(phase, ListSheet(wb, root))
    if resave is not None and not resave(listpath):
        return None
    run_tagwell(phase, ["write", listpath, "--all"])
    after = check_tree(phase, root)
    wb, _ = load_list(phase, listpath, "list saved by write")
    sheet = ListSheet(wb, root)
    if "kzr_FileResCode" in sheet.col:
        for rel, r in sorted(sheet.rows.items()):
            code = sheet.ws.cell(r, sheet.col["kzr_FileResCode"]).value
            if code not in (0, None):
                fail(phase, rel, "row result code", repr(code))
    show_log()
    return as_read, root, after


def phase_list(as_read, root, phase="list"):
    """The list as read: openpyxl opens it, and the texts XML cannot carry as
    such come back exactly (decoded the way spreadsheet programs decode them)."""
    wb, readable = load_list(phase, as_read)  # reports a list that is not well-formed
    sheet = ListSheet(wb, root)
    texts = ooxml_texts(readable)
    for rel, fid in CORPUS.exact:
        tags = id3.ID3(os.path.join(PRISTINE, rel), translate=False, load_v1=False)
        want = str(tags[fid])
        name = "v2_" + fid
        if rel not in sheet.rows or name not in sheet.col:
            fail(phase, rel, "no cell for the frame", name)
            continue
        got = texts.get((sheet.rows[rel], sheet.col[name]))
        if got != want:
            fail(phase, rel, "cell text differs from the frame", "%s cell %s, frame %s" % (name, short(got),
                                                                                        short(want)))


def make_template(path):
    """A list template with a column for every frame that has text (all frame
    kinds but "Other" of the frame catalogue), the ID3v1 fields and the name."""
    catalogue = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "catalogue.txt")
    with open(catalogue, encoding="utf-8") as f:
        frames = [line.split()[1] for line in f if line.startswith("frame ") and line.split()[2] != "Other"]
    names = ["kzr_FileNameFull", "kzr_FileNameOnly", "kzr_FileResCode", "v2_", "v1_", "v1_Title", "v1_Artist",
             "v1_Album", "v1_Year", "v1_Comment", "v1_Track", "v1_Genre"] + ["v2_" + fid for fid in frames]
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "list"
    for i, name in enumerate(names, 1):
        ws.cell(1, i).value = name
        letter = get_column_letter(i)
        wb.defined_names.append(DefinedName(name, localSheetId=0, attr_text="'list'!$%s:$%s" % (letter, letter)))
    last = get_column_letter(len(names))
    wb.defined_names.append(DefinedName("kzr_Header", localSheetId=0, attr_text="'list'!$A$1:$%s$1" % last))
    wb.save(path)


def resave_openpyxl(path):
    wb, readable = load_list("openpyxl", path)
    restore_texts(wb, readable)
    wb.save(path)
    return True


def resave_libreoffice(path):
    out = os.path.join(WORK, "soffice-out")
    os.makedirs(out, exist_ok=True)
    run = subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(WORK, "lo-profile"),
                          "--convert-to", "xlsx", "--outdir", out, path], capture_output=True, text=True,
                         timeout=180)
    converted = os.path.join(out, os.path.basename(path))
    if run.returncode != 0 or not os.path.exists(converted):
        fail("libreoffice", os.path.basename(path), "LibreOffice could not convert the list", run.stderr.strip())
        return False
    shutil.copy(converted, path)
    return True


# The edits of the edited round trip: file, column, how the cell changes, and
# what the file must hold afterwards (ID3v2 frames by mutagen key, the ID3v1
# title, or the new relative path of a renamed file).
def replace_in_cell(old, new):
    def edit(value):
        if not isinstance(value, str) or old not in value:
            return None
        return value.replace(old, new, 1)
    return edit


def set_cell(new):
    return lambda value: new


EDITS = [
    ("mutagen-v23-utf16.mp3", "v2_TIT2", set_cell("Edited v2.3 title \u00e9\u4e2d"),
     {"v2": {"TIT2": "Edited v2.3 title \u00e9\u4e2d"}}),
    ("mutagen-v24-utf8.mp3", "v2_COMM", replace_in_cell("second comment text mutagen-v24-utf8", "edited second comment"),
     {"v2": {"COMM:second:eng": "edited second comment"}}),
    ("mutagen-v24-utf16.mp3", "v2_TPE1", replace_in_cell("mutagen-v24-utf16 Artist A", "Edited Artist A"),
     {"v2": {"TPE1": "Edited Artist A\x00mutagen-v24-utf16 Artist B"}}),
    ("bytes-v1-only.mp3", "v1_Title", set_cell("Edited v1 title"), {"v1": "Edited v1 title"}),
    ("mutagen-v23-v1.mp3", "v1_Title", set_cell("Edited v1 beside v2.3"), {"v1": "Edited v1 beside v2.3"}),
    ("sub/dir/to be renamed.mp3", "kzr_FileNameOnly", set_cell("renamed file"),
     {"path": "sub/dir/renamed file.mp3"}),
]


def phase_edited():
    phase = "edited"
    root = copy_corpus("edited")
    listpath = read_list(phase, root, "edited.xlsx")
    if listpath is None:
        return
    wb, readable = load_list(phase, listpath)
    if readable != listpath:
        print("note [edited] the edits are made on a repaired copy of the list")
    restore_texts(wb, readable)
    sheet = ListSheet(wb, root)
    done = {}
    for rel, column, edit, expect in EDITS:
        if rel not in CORPUS.makers:
            continue
        if rel not in sheet.rows or column not in sheet.col:
            fail(phase, rel, "no cell to edit", column)
            continue
        cell = sheet.cell(rel, column)
        new = edit(cell.value)
        if new is None:
            fail(phase, rel, "cell does not show the value to edit", "%s %s" % (column, short(cell.value)))
            continue
        cell.value = new
        done[rel] = expect
    wb.save(listpath)
    run_tagwell(phase, ["write", listpath, "--all"])

    # The unedited files as in every round trip; the edited ones here.
    moves = {rel: e.get("path", rel) for rel, e in done.items()}
    after = check_tree(phase, root, handled=moves)
    for rel, expect in done.items():
        target = moves[rel]
        if target != rel and rel in after:
            fail(phase, rel, "renamed file still under its old name")
        if target not in after:
            fail(phase, rel, "edited file missing", target)
        elif "path" in expect:
            # A rename alone leaves the file's bytes as they were.
            if after[target] == UNEDITED_AFTER.get(rel) and after[target] != BEFORE[rel]:
                fail(phase, target, "same change as the unedited round trip")
            elif after[target] != BEFORE[rel]:
                compare_file(phase, target, BEFORE[rel], after[target])
        else:
            # Only the edited frames may differ, to the expected values.
            compare_file(phase, rel, BEFORE[rel], after[target], v2_expected=expect.get("v2", {}),
                         v1_expected=expect.get("v1"))

    # The row of the renamed file names it now.
    wb, _ = load_list(phase, listpath, "list saved by write")
    sheet = ListSheet(wb, root)
    for rel, target in moves.items():
        if target not in sheet.rows:
            fail(phase, rel, "row path cell does not name the new file", target)
    show_log()


def main():
    global WORK, PRISTINE, CORPUS, BEFORE, UNEDITED_AFTER
    WORK = tempfile.mkdtemp(prefix="tagwell-roundtrip-")
    try:
        PRISTINE = os.path.join(WORK, "pristine")
        CORPUS = corpus_module.Corpus(PRISTINE, os.path.join(WORK, "scratch"))
        os.makedirs(CORPUS.work, exist_ok=True)
        CORPUS.build()
        for what, why in CORPUS.skipped:
            print("skip %s: %s" % (what, why))
        BEFORE = snapshot(PRISTINE)
        UNEDITED_AFTER = {}
        print("corpus: %d files in %s" % (len(BEFORE), PRISTINE), flush=True)

        result = round_trip("unedited")
        if result is not None:
            as_read, root, after = result
            UNEDITED_AFTER.update(after)
            phase_list(as_read, root)
        # Every frame with text in a column of its own, through a template.
        template = os.path.join(WORK, "all-columns-template.xlsx")
        make_template(template)
        result = round_trip("all-columns", ["--template", template])
        if result is not None:
            phase_list(result[0], result[1], "list all-columns")
        round_trip("openpyxl", resave=resave_openpyxl)
        phase_edited()
        if shutil.which("soffice"):
            round_trip("libreoffice", resave=resave_libreoffice)
        else:
            print("skip libreoffice: soffice is not installed")
    finally:
        if KEEP:
            print("kept " + WORK)
        else:
            shutil.rmtree(WORK, ignore_errors=True)

    if failures:
        print("\n%d failures by class:" % len(failures))
        classes = {}
        for phase, rel, cls, _ in failures:
            classes.setdefault(cls, []).append("%s:%s" % (phase, rel))
        for cls, where in sorted(classes.items(), key=lambda kv: -len(kv[1])):
            print("  %-45s %3d  %s" % (cls, len(where), ", ".join(where[:6]) + (" ..." if len(where) > 6 else "")))
        return 1
    print("round trip: all %d files kept" % len(BEFORE))
    return 0


if __name__ == "__main__":
    sys.exit(main())
