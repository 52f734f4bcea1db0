#!/usr/bin/env bash
# Builds the LibreOffice Calc extension (build/tagwell.oxt) and installs it for
# the current user with unopkg; LibreOffice must be closed. `--remove` takes it
# out again.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--remove" ]; then
  exec unopkg remove org.tagwell.calc
fi
./scripts/install-deps.sh
cmake -S . -B build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGWELL_BUILD_BENCH=OFF >/dev/null
cmake --build build --target tagwell_oxt -j"$(nproc)"
# unopkg installs for the user who runs it, and refuses root.
if [ "$(id -u)" -eq 0 ]; then
  echo "built build/tagwell.oxt; run 'unopkg add --force build/tagwell.oxt' as the user who uses LibreOffice" >&2
  exit 1
fi
unopkg add --force build/tagwell.oxt
echo "installed: start LibreOffice Calc; the functions TAGWELL_V1GENRE and TAGWELL_ISSTRINGANSI are in the Add-In category"
