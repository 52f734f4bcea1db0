#!/usr/bin/env bash
# A whole Read of the ~2000-file benchmark corpus into a saved workbook, side by
# side with TagLib merely reading the same files and with mutagen + openpyxl
# doing the same job. Goals: tagwell no slower than TagLib's reading, and at
# least 5x faster than mutagen + openpyxl. Usage: bench/read_command.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
corpus=/tmp/tagwell-bench-corpus-$(id -u)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export TAGWELL_CONFIG_DIR="$out/cfg"

# bench_read_files makes (or reuses) the corpus and times TagLib's FileRef reading it.
"$build/bench_read_files" --benchmark_filter='BM_TagLibFileRef' --benchmark_format=json >"$out/taglib.json"
files=$(find "$corpus" -name '*.mp3' | wc -l)
taglib=$(/usr/bin/python3 -c "
import json,sys; b=json.load(open('$out/taglib.json'))['benchmarks']
print(b[0]['real_time']/1000.0 if b else 0)")

calc() { /usr/bin/python3 -c "print(round($1, 3))"; }
seconds() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); calc "($e - $s) / 1e9"; }
ours=$(seconds "$build/tagwell" read "$corpus" -o "$out/list.xlsx" --force)
peer=$(seconds /usr/bin/python3 "$here/peers/mutagen_openpyxl_read.py" "$corpus" "$out/peer.xlsx")
echo "files:                      $files"
echo "tagwell read + save:        ${ours} s"
echo "TagLib reading only:        ${taglib} s"
echo "mutagen + openpyxl:         ${peer} s"
echo "TagLib / tagwell:           $(calc "$taglib / $ours")x (goal >= 1)"
echo "mutagen+openpyxl / tagwell: $(calc "$peer / $ours")x (goal >= 5)"
