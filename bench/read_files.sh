#!/usr/bin/env bash
# Runs bench_read_files and prints files per second of each reader and the
# ratios: tagwell over TagLib (goal: at least 3) and the bare system calls over
# tagwell (goal: at most 1.5). Usage: bench/read_files.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench_read_files" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
rate = {}
for r in runs:
    if r.get("aggregate_name") == "median":
        rate[r["run_name"].split("/")[0]] = r["items_per_second"]
for name, value in rate.items():
    print("%-22s %10.0f files/s" % (name, value))
ours = rate.get("BM_TagwellRecords")
if ours and "BM_TagLibFileRef" in rate:
    print("tagwell / TagLib:      %6.2fx (goal >= 3)" % (ours / rate["BM_TagLibFileRef"]))
if ours and "BM_BareSystemCalls" in rate:
    print("bare / tagwell:        %6.2fx (goal <= 1.5)" % (rate["BM_BareSystemCalls"] / ours))
PY
