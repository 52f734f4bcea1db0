#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan + UBSan) in build-fuzz/ and runs each
# for a bounded time: argument = seconds per target (default 30). Corpora and findings go to
# build-fuzz/corpus/ and build-fuzz/findings/; fuzz/make_seeds.py seeds the tag reader's corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
jobs="${FUZZ_BUILD_JOBS:-2}"

cmake -S . -B build-fuzz -G "Unix Makefiles" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAGWELL_FUZZ=ON -DTAGWELL_BUILD_TESTS=OFF -DTAGWELL_BUILD_BENCH=OFF >/dev/null

# The library first, then each target on its own: one that does not build is
# reported and the others still run.
cmake --build build-fuzz -j"$jobs" --target libtagwell
status=0
targets=()
for src in fuzz/*.cpp; do
  target="$(basename "${src%.cpp}")"
  if cmake --build build-fuzz -j"$jobs" --target "$target" >"build-fuzz/$target.build.log" 2>&1; then
    targets+=("$target")
  else
    echo "!! $target does not build: see build-fuzz/$target.build.log"
    status=1
  fi
done

for target in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$target"
  findings="build-fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  seeds="fuzz/make_seeds.py"
  if [[ "$target" == fuzz_id3v2_tag && -z "$(ls -A "$corpus")" ]]; then
    python3 "$seeds" "$corpus"
  fi
  dict=()
  if [[ -f "fuzz/$target.dict" ]]; then dict=(-dict="fuzz/$target.dict"); fi
  echo "== $target: ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/$target" "$corpus" "${dict[@]}" -max_total_time="$seconds" -max_len=65536 \
      -rss_limit_mb=4096 -artifact_prefix="$findings/" -print_final_stats=1 2>"$findings/log.txt"; then
    echo "!! $target found a problem: see $findings/"
    tail -n 40 "$findings/log.txt"
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$findings/log.txt" || true
  fi
done
# libFuzzer ends without running destructors: remove the tag reader's scratch files.
rm -f /dev/shm/fuzz_id3v2_tag.*.mp3 /tmp/fuzz_id3v2_tag.*.mp3
exit $status
