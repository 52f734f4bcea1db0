#!/usr/bin/env bash
# A saved workbook reaches the disk before it replaces the old file: seen with
# strace, the temporary file beside the workbook is flushed (fsync) before it
# is renamed over the workbook, and the folder is flushed after the rename.
# Checked for a new list (read) and for a list saved again (grid).
set -u
tagwell=$(realpath "$1")
command -v strace >/dev/null || { echo "skip: strace is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" XDG_STATE_HOME="$work/state"
mkdir -p "$work/cfg" "$work/music" "$work/lists"
fails=0
fail() { echo "FAIL $1"; fails=$((fails + 1)); }

frame() { printf '\xff\xfb\x90\x64'; head -c 413 /dev/zero; }
{ printf 'ID3\x03\x00\x00\x00\x00\x00\x11TIT2\x00\x00\x00\x07\x00\x00\x00Song 1'; for _ in $(seq 40); do frame; done; } \
  >"$work/music/song.mp3"

# The flushes and renames of a traced command, with each descriptor's path.
traced() {
  # A sanitizer build's leak check cannot run under a tracer.
  ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o "$work/trace" \
    -e trace=fsync,fdatasync,rename,renameat,renameat2 "$tagwell" "$@" >/dev/null 2>"$work/err"
}

# check LABEL: the order in the trace, for the workbook $work/lists/list.xlsx.
check() {
  local result
  result=$(/usr/bin/python3 - "$work/trace" "$work/lists" <<'PY'
import re, sys
trace, folder = sys.argv[1], sys.argv[2]
events = []
for line in open(trace):
    line = re.sub(r'^\d+ +', '', line.strip())
    m = re.match(r'(fsync|fdatasync)\(\d+<([^>]*)>\) += 0', line)
    if m:
        events.append(('flush', m.group(2)))
        continue
    m = re.match(r'rename(?:at2?)?\((?:[^,]*, )?"([^"]*)", (?:[^,]*, )?"([^"]*)".*\) += 0', line)
    if m:
        events.append(('rename', m.group(1), m.group(2)))
renames = [i for i, e in enumerate(events) if e[0] == 'rename' and e[2].endswith(folder + '/list.xlsx')]
if not renames:
    print('no rename onto the workbook: %s' % events); sys.exit()
at = renames[-1]
temp = events[at][1]
flushed_before = any(e == ('flush', temp) for e in events[:at])
flushed_after = any(e == ('flush', folder) for e in events[at + 1:])
if not flushed_before:
    print('the temporary file %s was not flushed before the rename: %s' % (temp, events))
elif not flushed_after:
    print('the folder was not flushed after the rename: %s' % events)
PY
)
  if [ -n "$result" ]; then fail "$1: $result"; else echo "ok   $1"; fi
}

if traced read "$work/music" -o "$work/lists/list.xlsx"; then
  check "a new list"
else
  fail "read under strace: $(cat "$work/err")"
fi
if traced grid "$work/lists/list.xlsx" --rows 4; then
  check "a list saved again"
else
  fail "grid under strace: $(cat "$work/err")"
fi

[ $fails -eq 0 ] && echo "all save flush checks passed"
exit $((fails > 0))
