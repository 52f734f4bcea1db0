#!/usr/bin/env bash
# Read end to end: the sample music folder (real MP3 files from lame, tagged by
# mutagen) into a workbook, checked with an independent reader (openpyxl).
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
# A folder that does not exist is a usage error.
"$tagwell" read "$work/no-such-folder" -o "$work/none.xlsx" 2>/dev/null
[ $? -eq 2 ] || { echo "FAIL: missing folder not refused"; exit 1; }
# Never over an existing file without --force.
if "$tagwell" read "$work/music" -o "$work/list.xlsx" 2>/dev/null; then echo "FAIL: overwrote"; exit 1; fi
"$tagwell" read --no-subfolders "$work/music/Blue Hour" -o "$work/top.xlsx" 2>/dev/null || { echo "FAIL: read top"; exit 1; }
"$tagwell" read --outline "$work/music" -o "$work/outline.xlsx" 2>/dev/null || { echo "FAIL: read outline"; exit 1; }

/usr/bin/python3 - "$work" <<'PY'
import sys, openpyxl, datetime
work = sys.argv[1]
fails = []
def check(cond, what):
    if not cond: fails.append(what)

wb = openpyxl.load_workbook(f"{work}/list.xlsx")
ws = wb.worksheets[0]
if hasattr(ws, "defined_names"):  # newer openpyxl keeps sheet-level names on the sheet
    names = {n: d.attr_text for n, d in ws.defined_names.items()}
else:
    names = {d.name: d.attr_text for d in wb.defined_names.definedName if d.localSheetId == 0}
check("kzr_List" in names and "kzr_Header" in names, f"names: {sorted(names)}")
col = {n: openpyxl.utils.column_index_from_string(ref.split("!")[1].split(":")[0].replace("$", ""))
       for n, ref in names.items() if n not in ("kzr_List", "kzr_Header")}
rows = [r for r in ws.iter_rows(min_row=4, values_only=True) if r[col["kzr_FileNameFull"] - 1]]
check(len(rows) == 8, f"{len(rows)} rows")
by_name = {r[col["kzr_FileNameOnly"] - 1]: r for r in rows}
def cell(name, column): return by_name[name][col[column] - 1]
check(cell("01 Dawn", "v2_TIT2") == "Dawn", "Dawn title")
check(cell("01 Dawn", "kzr_FileBitRate") == 128, "Dawn bit rate")
check(cell("01 Dawn", "kzr_FileSRate") == 44100, "Dawn sampling rate")
check(cell("01 Dawn", "v2_") == "v2.3", "Dawn tag version")
check(cell("01 Dawn", "v1_") == "v1.1", "Dawn ID3v1")
check(cell("02 Ночь", "v2_TIT2") == "Ночь", "Cyrillic title")
check(cell("01 Zelený čaj", "v2_TPE1") == "Čajovna", "Czech artist")
check(cell("03 Dusk", "kzr_FileMode").startswith("vbr "), "VBR mode")
check(cell("mono talk", "kzr_FileMode") == "m", "mono")
check(cell("untagged", "v2_") is None, "untagged has no v2 label")
d = cell("01 Dawn", "kzr_FileDuration")
seconds = d.total_seconds() if isinstance(d, datetime.timedelta) else d * 86400
check(abs(seconds - 4.05) < 0.1, f"Dawn duration {seconds}")
check(ws.freeze_panes == "A4", f"panes {ws.freeze_panes}")

top = openpyxl.load_workbook(f"{work}/top.xlsx").worksheets[0]
top_rows = [r for r in top.iter_rows(min_row=4, values_only=True) if r[0]]
check(len(top_rows) == 3, f"without subfolders: {len(top_rows)} rows")
# Folder subtotals: SUBTOTAL formulas with their computed values (nested
# subtotal rows not counted twice), outline levels, detail rows collapsed.
ol = openpyxl.load_workbook(f"{work}/outline.xlsx").worksheets[0]
olv = openpyxl.load_workbook(f"{work}/outline.xlsx", data_only=True).worksheets[0]
size_col = col["kzr_FileSize"]
label_col = col["kzr_FileNameOnly"]
subtotals = {}
sizes = {}
for r in range(4, ol.max_row + 1):
    label, formula = ol.cell(r, label_col).value, ol.cell(r, size_col).value
    if isinstance(formula, str) and formula.startswith("=SUBTOTAL(9,"):
        subtotals[label] = (olv.cell(r, size_col).value, ol.row_dimensions[r].outline_level)
    elif label:
        sizes[label] = formula
        check(ol.row_dimensions[r].hidden, f"detail row {label} not collapsed")
blue = sum(sizes[n] for n in ("01 Dawn", "02 Noon", "03 Dusk", "04 Encore"))
check(subtotals.get("Blue Hour", (None,))[0] == blue, f"Blue Hour subtotal {subtotals.get('Blue Hour')} != {blue}")
check(subtotals.get("Bonus", (None,))[0] == sizes["04 Encore"], f"Bonus subtotal {subtotals.get('Bonus')}")
check(subtotals.get("Blue Hour", (0, -1))[1] == 0 and subtotals.get("Bonus", (0, -1))[1] == 1, "outline levels")
if fails:
    print("FAIL:", "; ".join(fails)); sys.exit(1)
print("read list checked")
PY
