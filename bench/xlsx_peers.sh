#!/usr/bin/env bash
# The .xlsx list benchmark beside its peers, on this machine: tagwell's host
# (bench_xlsx: build and save 100,000 x 33, then open and read every cell),
# libxlsxwriter writing the same cells (shared strings and constant-memory
# mode, when the peer program was built), and openpyxl in read-only mode
# reading tagwell's file. Wall time and peak memory of each, from GNU time.
# Usage: bench/xlsx_peers.sh BUILD_DIR [ROWS]
set -euo pipefail
build=${1:-build}
rows=${2:-100000}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
measure() {  # label, command...
  local label=$1; shift
  /usr/bin/time -f "$label: %e s wall, %U s user, %M KiB peak" "$@" >/dev/null 2>"$work/time.txt" || {
    cat "$work/time.txt"; return 1; }
  tail -n 1 "$work/time.txt"
}
measure "tagwell build+save" "$build/bench_xlsx" --benchmark_filter=BM_XlsxBuildAndSave
measure "tagwell open+read" "$build/bench_xlsx" --benchmark_filter=BM_XlsxOpenAndRead
if [ -x "$build/xlsxwriter_list" ]; then
  measure "libxlsxwriter (shared strings)" "$build/xlsxwriter_list" "$rows" "$work/peer.xlsx"
  measure "libxlsxwriter (constant memory)" "$build/xlsxwriter_list" "$rows" "$work/peer-cm.xlsx" constant
else
  echo "libxlsxwriter peer not built (libxlsxwriter-dev missing)"
fi
if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
  cat >"$work/read.py" <<'PY'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for row in wb.active.iter_rows(values_only=True):
    n += sum(1 for v in row if v is not None)
print(n)
PY
  measure "openpyxl read-only open+read" /usr/bin/python3 "$work/read.py" "$work/tagwell-bench-list.xlsx"
else
  echo "openpyxl missing: its peer is skipped"
fi
