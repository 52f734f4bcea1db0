#!/usr/bin/env bash
# A Write killed at each rename or link it makes: strace delivers SIGKILL at the
# N-th such call of a thread (N = 1, 2, ... until a run is no longer killed; the
# exchanges run on worker threads, each making a few of them, so every N kills
# the run amid exchanges in flight on other threads). After each, a Read of the
# folder (which recovers what the kill left) must list every song under its .mp3
# name, each holding its complete old or complete new content (mutagen's view of
# both tags and the audio bytes), with nothing left beside it.
# Exits 77 (skipped) without strace, lame, or Debian's python3 with mutagen/openpyxl.
set -u
tagwell=$(realpath "$1")
helper="$(cd "$(dirname "$0")" && pwd)/helpers/song_lists.py"
command -v strace >/dev/null || { echo "strace missing: skipped"; exit 77; }
command -v lame >/dev/null || { echo "lame missing: skipped"; exit 77; }
/usr/bin/python3 -c "import mutagen, openpyxl" 2>/dev/null || { echo "mutagen/openpyxl missing: skipped"; exit 77; }
# strace must be allowed to trace here (containers may forbid ptrace).
strace -qq -o /dev/null true 2>/dev/null || { echo "strace cannot trace here: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
export TAGWELL_STATE_DIR="$work/state"
music="$work/music"

# 40 songs: 36 rewritten (18 of them with both tags edited), 4 written in place.
/usr/bin/python3 "$helper" make "$work/pristine" 40 || { echo "FAIL: making the songs"; exit 1; }
cp -a "$work/pristine" "$music"
"$tagwell" read "$music" -o "$work/list.xlsx" 2>"$work/err" || { echo "FAIL: read"; cat "$work/err"; exit 1; }
/usr/bin/python3 "$helper" edit "$work/list.xlsx" || { echo "FAIL: editing the list"; exit 1; }
cp "$work/list.xlsx" "$work/list.pristine.xlsx"
/usr/bin/python3 "$helper" views "$music" >"$work/old.json"
"$tagwell" write "$work/list.xlsx" --all 2>"$work/err" || { echo "FAIL: write"; cat "$work/err"; exit 1; }
/usr/bin/python3 "$helper" views "$music" >"$work/new.json"

fails=0
kills=0
n=1
while :; do
  rm -rf "$music" "$TAGWELL_STATE_DIR"
  cp -a "$work/pristine" "$music"
  cp "$work/list.pristine.xlsx" "$work/list.xlsx"
  # A sanitizer build's leak check cannot run under a tracer; it is off for this run.
  ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null \
    -e inject=rename,renameat,renameat2,link,linkat:signal=KILL:when=$n \
    "$tagwell" write "$work/list.xlsx" --all >/dev/null 2>&1
  status=$?
  [ $status -eq 137 ] || [ $status -eq 0 ] || { echo "FAIL: run $n ended with status $status"; fails=$((fails + 1)); }
  "$tagwell" read "$music" -o "$work/after.xlsx" --force 2>"$work/read.err" >/dev/null ||
    { echo "FAIL: read after kill $n"; cat "$work/read.err"; fails=$((fails + 1)); }
  verdict=$(/usr/bin/python3 "$helper" judge "$work/old.json" "$work/new.json" "$music" "$work/after.xlsx") ||
    { echo "FAIL: after the kill at rename/link $n"; fails=$((fails + 1)); }
  echo "kill at rename/link $n (status $status): $verdict"
  [ $status -eq 137 ] || break  # the write ran to its end: every rename was tried
  kills=$((kills + 1))
  n=$((n + 1))
  [ $n -le 500 ] || { echo "FAIL: the write is still killed at its 500th rename"; fails=$((fails + 1)); break; }
done
[ $kills -gt 0 ] || { echo "FAIL: no run was killed: no rename was seen"; fails=$((fails + 1)); }
echo "$kills killed runs, $fails failed"
[ $fails -eq 0 ]
