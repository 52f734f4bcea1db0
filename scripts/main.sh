#!/usr/bin/env bash
# Installs what is missing, builds, makes the sample music folder and reads it
# into a list workbook: build/sample-list.xlsx, to open in LibreOffice Calc or Excel.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
./scripts/make-sample-music.sh build/sample-music
./build/tagwell read build/sample-music -o build/sample-list.xlsx --force
echo "Open $(pwd)/build/sample-list.xlsx in LibreOffice Calc or Excel."
