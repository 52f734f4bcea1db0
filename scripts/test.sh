#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The benchmarks are not needed to run the tests.
TAGWELL_BUILD_BENCH=OFF ./scripts/build.sh
# Tests keep their settings in a temporary folder, never in the user's own.
export TAGWELL_CONFIG_DIR="$(mktemp -d)"
trap 'rm -rf "$TAGWELL_CONFIG_DIR"' EXIT
ctest --test-dir build --output-on-failure -j"$(nproc)"
