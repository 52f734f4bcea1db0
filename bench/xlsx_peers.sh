#!/usr/bin/env bash
# The .xlsx list benchmark beside its peers, on this machine: tagwell's host
# (bench_xlsx: build and save ROWS x 33, then open and read every cell, and
# open, change one cell and save under another name),
# libxlsxwriter writing the same cells (shared strings and constant-memory
# mode, when the peer program was built), and openpyxl in read-only mode
# reading tagwell's file. Wall time, CPU time and peak memory of each, from
# GNU time; then the ratios to the goals (save no slower than libxlsxwriter's
# constant-memory mode, open at least 5x faster than openpyxl read-only, a
# 100,000-row list under 300 MB) and the peak memory of the save at 10,000,
# 30,000 and 100,000 rows. The machine may be shared: the CPU-time ratios are
# the steadier ones.
# Usage: bench/xlsx_peers.sh BUILD_DIR [ROWS]
set -euo pipefail
build=${1:-build}
rows=${2:-100000}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
declare -A wall cpu peak
measure() {  # key, label, command...
  local key=$1 label=$2; shift 2
  /usr/bin/time -f "%e %U %S %M" "$@" >/dev/null 2>"$work/time.txt" || {
    cat "$work/time.txt"; return 1; }
  read -r w u s m < <(tail -n 1 "$work/time.txt")
  wall[$key]=$w
  cpu[$key]=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')
  peak[$key]=$((m / 1024))
  printf '%-34s %7.2f s wall %7.2f s cpu %6d MB peak\n' "$label:" "$w" "${cpu[$key]}" "${peak[$key]}"
}
ratio() {  # a, b: a / b
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'
}
measure save "tagwell build+save" "$build/bench_xlsx" "--benchmark_filter=BM_XlsxBuildAndSave/$rows/"
measure open "tagwell open+read" "$build/bench_xlsx" "--benchmark_filter=BM_XlsxOpenAndRead/$rows/"
measure resave "tagwell open+change+save" "$build/bench_xlsx" "--benchmark_filter=BM_XlsxOpenChangeAndSave/$rows/"
have_peer=0
if [ -x "$build/xlsxwriter_list" ]; then
  measure lxw "libxlsxwriter (shared strings)" "$build/xlsxwriter_list" "$rows" "$work/peer.xlsx"
  measure lxwcm "libxlsxwriter (constant memory)" "$build/xlsxwriter_list" "$rows" "$work/peer-cm.xlsx" constant
  have_peer=1
else
  echo "libxlsxwriter peer not built (libxlsxwriter-dev missing)"
fi
have_openpyxl=0
if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
  cat >"$work/read.py" <<'PY'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for row in wb.active.iter_rows(values_only=True):
    n += sum(1 for v in row if v is not None)
print(n)
PY
  measure openpyxl "openpyxl read-only open+read" /usr/bin/python3 "$work/read.py" "$work/tagwell-bench-list-$rows.xlsx"
  have_openpyxl=1
else
  echo "openpyxl missing: its peer is skipped"
fi
echo
echo "goals:"
if [ $have_peer = 1 ]; then
  echo "  save / libxlsxwriter constant memory: $(ratio "${wall[save]}" "${wall[lxwcm]}")x wall," \
    "$(ratio "${cpu[save]}" "${cpu[lxwcm]}")x cpu (goal <= 1.0x)"
fi
if [ $have_openpyxl = 1 ]; then
  echo "  openpyxl read-only / open: $(ratio "${wall[openpyxl]}" "${wall[open]}")x wall," \
    "$(ratio "${cpu[openpyxl]}" "${cpu[open]}")x cpu faster (goal >= 5x)"
fi
echo "  peak memory: build+save ${peak[save]} MB, open+read ${peak[open]} MB," \
  "open+change+save ${peak[resave]} MB (goal < 300 MB for the save)"
echo
echo "peak memory of build+save by rows (one process each):"
for n in 10000 30000 100000; do
  measure "save$n" "  $n rows" "$build/bench_xlsx" "--benchmark_filter=BM_XlsxBuildAndSave/$n/"
done
