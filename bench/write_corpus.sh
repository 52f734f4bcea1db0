#!/usr/bin/env bash
# Runs bench_write_corpus and prints files per second of each writer and the
# ratios tagwell / mutagen (goal: at least 2) and tagwell / TagLib.
# Usage: bench/write_corpus.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench_write_corpus" --benchmark_format=json >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
rate = {}
for r in runs:
    if "items_per_second" in r:
        rate[r["run_name"].split("/")[0]] = r["items_per_second"]
for name, value in rate.items():
    print("%-18s %10.0f files/s" % (name, value))
ours = rate.get("BM_TagwellWrite")
for peer, goal in (("BM_MutagenWrite", " (goal >= 2)"), ("BM_TagLibWrite", "")):
    if ours and peer in rate:
        print("tagwell / %-8s %6.2fx%s" % (peer[3:-5], ours / rate[peer], goal))
PY
