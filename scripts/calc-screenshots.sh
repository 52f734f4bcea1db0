#!/usr/bin/env bash
# Takes the README's pictures of the Calc extension (docs/calc-*.png) on a
# virtual display: needs xvfb, xdotool, imagemagick and an office with a window
# (libreoffice-core, not the headless-only -nogui build), and a built
# build/tagwell.oxt. MUSIC is a folder big enough for a Read to show its
# progress window (default: the reading benchmark's corpus).
# Usage: scripts/calc-screenshots.sh [MUSIC]
set -euo pipefail
cd "$(dirname "$0")/.."
music=${1:-/tmp/tagwell-bench-corpus-0}
[ -d "$music" ] || { echo "no music folder $music" >&2; exit 2; }
exec xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 scripts/calc_screenshots.py build/tagwell.oxt "$music" docs
