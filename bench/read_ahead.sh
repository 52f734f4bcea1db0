#!/usr/bin/env bash
# Reading ahead: the file half of a Read over the benchmark corpus under a 3 ms
# per-call latency with 16 files in flight against one at a time (goal: at least
# 8x), warm with 1..16 in flight (the default must not be slower than 1), and
# from a dropped page cache; then a whole `tagwell read` from a dropped page
# cache against a bare walk making only the needed system calls, also cold
# (goal: at most 1.2x). Dropping the cache needs root; without it the cold
# figures are skipped. Usage: bench/read_ahead.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export TAGWELL_CONFIG_DIR="$out/cfg"
corpus=/tmp/tagwell-bench-corpus-$(id -u)

# bench_read_files makes (or reuses) the corpus.
"$build/bench_read_files" --benchmark_filter=BM_BareSystemCalls --benchmark_min_time=0.01 >/dev/null 2>&1
"$build/bench_read_ahead" --benchmark_format=json >"$out/ahead.json"

drop() { sync && echo 3 >/proc/sys/vm/drop_caches; }
runs=()
if drop 2>/dev/null; then
  for _ in 1 2 3; do
    drop
    s=$(date +%s%N)
    "$build/tagwell" read "$corpus" -o "$out/list.xlsx" --force >/dev/null 2>&1
    e=$(date +%s%N)
    runs+=($(((e - s) / 1000)))
  done
fi

/usr/bin/python3 - "$out/ahead.json" "${runs[@]}" <<'PY'
import json, re, statistics, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
ms = {re.sub(r"/(iterations|min_time):[0-9.]+|/real_time", "", r["name"]): r["real_time"]
      for r in runs if "error_occurred" not in r}
for name, value in ms.items():
    print("%-28s %10.1f ms" % (name, value))
def ratio(label, a, b, goal):
    if a in ms and b in ms:
        print("%-40s %6.2fx (%s)" % (label, ms[a] / ms[b], goal))
ratio("slow mount: 1 / 16 in flight (once slow)", "BM_SlowMount/1/0", "BM_SlowMount/16/0", "goal >= 8")
ratio("slow mount: 1 / 16 in flight (at once)", "BM_SlowMount/1/0", "BM_SlowMount/16/1", "goal >= 8")
ratio("warm: default (16 once slow) / 1", "BM_Warm/16/0", "BM_Warm/1/0", "goal <= 1")
for n in (2, 4, 16):
    ratio("warm: %d in flight at once / 1" % n, "BM_Warm/%d/1" % n, "BM_Warm/1/0", "below 1 is faster")
ratio("cold: default / bare walk", "BM_Cold/16/0", "BM_BareWalkCold", "goal <= 1.2")
ratio("cold: 1 in flight / bare walk", "BM_Cold/1/0", "BM_BareWalkCold", "one at a time")
whole = [int(x) / 1000.0 for x in sys.argv[2:]]
if whole and "BM_BareWalkCold" in ms:
    med = statistics.median(whole)
    print("%-28s %10.1f ms (median of %d)" % ("cold tagwell read + save", med, len(whole)))
    print("%-40s %6.2fx (goal <= 1.2)" % ("cold tagwell read / bare walk", med / ms["BM_BareWalkCold"]))
PY
