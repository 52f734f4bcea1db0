#!/usr/bin/env bash
# Runs the interoperability checks of tests/interop (files made by lame,
# mutagen, eyeD3 and id3v2, compared with `tagwell info` and ffprobe). Without
# Debian's /usr/bin/python3 the whole check is skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x /usr/bin/python3 ]; then
  echo "skip interop: /usr/bin/python3 is not installed"
  exit 0
fi
exec /usr/bin/python3 "$here/../interop/interop.py" "$1"
