#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan + UBSan) and runs each
# for a bounded time. Usage:
#   scripts/fuzz.sh [SECONDS]      build, seed the corpora (fuzz/make_corpus.sh), run each target SECONDS (default 30)
#   scripts/fuzz.sh --build-only   build every target and nothing else (CI: the targets must keep building);
#                                  unoptimised and without debug information, which compiles in less than half the time
# The build goes to $FUZZ_BUILD_DIR (default build-fuzz, for --build-only build-fuzz-check) with
# $FUZZ_BUILD_JOBS jobs (default: the number of processors); corpora and findings to its corpus/ and findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [[ "${1:-}" == --build-only ]]; then
  build_only=1
  shift
fi
seconds="${1:-30}"
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
if [[ $build_only == 1 ]]; then
  build="${FUZZ_BUILD_DIR:-build-fuzz-check}"
  flavour=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0")
else
  build="${FUZZ_BUILD_DIR:-build-fuzz}"
  flavour=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi

cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${flavour[@]}" \
  -DTAGWELL_FUZZ=ON -DTAGWELL_BUILD_TESTS=OFF -DTAGWELL_BUILD_BENCH=OFF >/dev/null

all=()
for src in fuzz/*.cpp; do all+=("$(basename "${src%.cpp}")"); done

if [[ $build_only == 1 ]]; then
  # One build of the library and every target, in parallel.
  if cmake --build "$build" -j"$jobs" --target "${all[@]}"; then
    echo "all ${#all[@]} fuzz targets build"
    exit 0
  fi
  echo "!! the fuzz targets do not build"
  exit 1
fi

# The library and the host first (the host makes seeds), then each target on
# its own: one that does not build is reported and the others still run.
cmake --build "$build" -j"$jobs" --target libtagwell tagwell
status=0
targets=()
for target in "${all[@]}"; do
  if cmake --build "$build" -j"$jobs" --target "$target" >"$build/$target.build.log" 2>&1; then
    targets+=("$target")
  else
    echo "!! $target does not build: see $build/$target.build.log"
    status=1
  fi
done

# Real seeds: made once; later runs go on from the corpus they left.
if [[ ! -d "$build/corpus" ]]; then
  fuzz/make_corpus.sh "$build/corpus" "$build/tagwell"
fi

for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  dict=()
  if [[ -f "fuzz/$target.dict" ]]; then dict=(-dict="fuzz/$target.dict"); fi
  echo "== $target: ${seconds}s, $(ls "$corpus" | wc -l) inputs"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/$target" "$corpus" "${dict[@]}" -max_total_time="$seconds" -max_len=65536 \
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
