#!/usr/bin/env bash
# The lossless round trip end to end (tests/roundtrip): a corpus from many
# taggers is read into a list and written back; files change only where edited.
# Exits 77 (skipped) when lame or Debian's python3 with mutagen/openpyxl is missing.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
command -v lame >/dev/null || { echo "lame missing: skipped"; exit 77; }
/usr/bin/python3 -c "import mutagen, openpyxl" 2>/dev/null || { echo "mutagen/openpyxl missing: skipped"; exit 77; }
exec /usr/bin/python3 "$here/roundtrip/roundtrip.py" "$1"
