#!/usr/bin/env bash
# Configures and builds tagwell (library, host, tests and, unless
# TAGWELL_BUILD_BENCH=OFF is in the environment, the benchmarks) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAGWELL_BUILD_BENCH="${TAGWELL_BUILD_BENCH:-ON}" >/dev/null
cmake --build build -j"$(nproc)"
