#!/usr/bin/env bash
# Builds the Debian package of tagwell: installs what is missing, builds into
# build/ (without the benchmarks) and runs CPack there; prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
TAGWELL_BUILD_BENCH=OFF ./scripts/build.sh
(cd build && cpack -G DEB >/dev/null)
ls "$(pwd)"/build/tagwell_*.deb
