#!/usr/bin/env bash
# Installs what is missing, builds the library and the executable (no tests, no
# benchmarks), makes the sample music folder and reads it into a list workbook:
# build/sample-list.xlsx, to open in LibreOffice Calc or Excel.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The same build folder as scripts/test.sh, so a later test run reuses what is
# built here; only the executable, its library and the help and manual page
# beside them are built.
cmake -S . -B build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGWELL_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tagwell help_bundle man_page
./scripts/make-sample-music.sh build/sample-music
./build/tagwell read build/sample-music -o build/sample-list.xlsx --force
echo "Open $(pwd)/build/sample-list.xlsx in LibreOffice Calc or Excel."
