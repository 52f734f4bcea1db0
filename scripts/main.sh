#!/usr/bin/env bash
# Installs what is missing, builds, and runs tagwell's main job. Until the Read
# command lands this is the About screen of a full start of the add-in.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
./build/tagwell about
