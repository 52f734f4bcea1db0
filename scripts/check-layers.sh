#!/usr/bin/env bash
# Prints which folders of src/ include which (with counts) and fails when an
# include looks up a layer or the folders include each other in a cycle.
# Usage: scripts/check-layers.sh [--report-only]   (--report-only never fails)
set -euo pipefail
cd "$(dirname "$0")/.."

report_only=0
case "${1:-}" in
  --report-only) report_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--report-only]" >&2; exit 2 ;;
esac

# Layers from the bottom: a folder may include its own files and those of
# lower layers only. Folders of one layer never include each other, except
# that write, playlist and freedb may include listsheet, which is below them.
#   0 support  1 audio tags  2 listsheet  3 write playlist freedb  4 core
#   5 platform  6 host (the executable, which sets the platform up) and calc
#   (the spreadsheet program's extension)
layers='support=0 audio=1 tags=1 listsheet=2 write=3 playlist=3 freedb=3 core=4 platform=5 host=6 calc=6'

# One line per project include: file, line, including folder, included header.
includes=$(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' src | sort -t: -k1,1 -k2,2n |
  sed -E 's|^src/([^/]+)/([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*|src/\1/\2 \3 \1 \4|')

printf '%s\n' "$includes" | awk -v layers="$layers" -v reportOnly="$report_only" '
BEGIN {
  n = split(layers, pairs, " ")
  for (i = 1; i <= n; ++i) { split(pairs[i], kv, "="); rank[kv[1]] = kv[2]; folders[++count] = kv[1] }
  bad = 0
}
NF == 4 {
  file = $1; line = $2; from = $3; header = $4
  to = header; sub(/\/.*/, "", to)
  if (!(to in rank) || !(from in rank)) next
  if (from != to) edges[from SUBSEP to]++
  if (from == to) next
  if (rank[to] < rank[from]) next
  up[++bad] = sprintf("%s:%s: includes \"%s\": %s may not include %s", file, line, header, from, to)
}
END {
  print "Includes between folders of src/ (from -> to: count):"
  for (i = 1; i <= count; ++i) for (j = 1; j <= count; ++j) {
    a = folders[i]; b = folders[j]
    if ((a SUBSEP b) in edges) {
      mark = rank[b] < rank[a] ? "" : "   <- looks up"
      printf "  %-9s -> %-9s %4d%s\n", a, b, edges[a SUBSEP b], mark
    }
  }
  # Folders that reach each other through includes form a cycle.
  for (i = 1; i <= count; ++i) for (j = 1; j <= count; ++j)
    reach[i, j] = ((folders[i] SUBSEP folders[j]) in edges)
  for (k = 1; k <= count; ++k) for (i = 1; i <= count; ++i) for (j = 1; j <= count; ++j)
    if (reach[i, k] && reach[k, j]) reach[i, j] = 1
  cycles = 0
  for (i = 1; i <= count; ++i) {
    if (seen[i] || !reach[i, i]) continue
    group = folders[i]
    for (j = i + 1; j <= count; ++j) if (reach[i, j] && reach[j, i]) { group = group " " folders[j]; seen[j] = 1 }
    cycle[++cycles] = group
  }
  if (bad == 0 && cycles == 0) { print "No include looks up and no folders include each other in a cycle."; exit 0 }
  if (bad > 0) {
    printf "\n%d include(s) look up:\n", bad
    for (i = 1; i <= bad; ++i) print up[i]
  }
  if (cycles > 0) {
    printf "\n%d cycle(s) of folders that include each other:\n", cycles
    for (i = 1; i <= cycles; ++i) print "  " cycle[i]
  }
  if (reportOnly) { print "\n(reported only: --report-only)"; exit 0 }
  exit 1
}'
