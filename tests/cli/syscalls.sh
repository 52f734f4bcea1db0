#!/usr/bin/env bash
# Per-file system calls of the reader, seen with strace while `tagwell info`
# reads three files: one statx for the directory facts, then open, a 10-byte
# read, one read of the tag, one read of at most 2048 bytes, a seek to the last
# 128 bytes and one read of them, close. Skips when strace is missing.
set -u
tagwell=$(realpath "$1")
if ! command -v strace >/dev/null; then
  echo "skip syscalls: strace is not installed"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
fails=0
fail() { echo "FAIL $1"; fails=$((fails + 1)); }

frame() { printf '\xff\xfb\x90\x64'; head -c 413 /dev/zero; }
trailer() { printf 'TAG'; head -c 124 /dev/zero; printf '\x11'; }
# Tagged: an ID3v2.3 tag of 10 + 300 bytes (one TIT2 frame and padding).
{
  printf 'ID3\x03\x00\x00\x00\x00\x02\x2c'  # size 300
  printf 'TIT2\x00\x00\x00\x06\x00\x00\x00Title'
  head -c 284 /dev/zero
  for _ in $(seq 20); do frame; done
  trailer
} >"$work/tagged.mp3"
# Untagged, and a second tagged file to see that the pattern repeats.
{ for _ in $(seq 20); do frame; done; trailer; } >"$work/plain.mp3"
cp "$work/tagged.mp3" "$work/again.mp3"

# A sanitizer build's leak check cannot run under a tracer; it is off for this run.
ASAN_OPTIONS=detect_leaks=0 strace -qq -o "$work/trace" -e trace=%file,%desc,lseek "$tagwell" info \
  "$work/tagged.mp3" "$work/plain.mp3" "$work/again.mp3" >/dev/null 2>&1 || fail "tagwell info under strace"

# The calls on the file: those naming its path, then those on its descriptor up
# to its close, as "name result". Once-per-process work in between (loading the
# time zone, allocating the tag buffer) is not the file's.
calls_of() {
  awk -v path="\"$work/$1\"" '
    /^execve/ { next }
    index($0, path) { print; if ($0 ~ /^openat/) { match($0, /= [0-9]+$/); fd = substr($0, RSTART + 2) }; next }
    fd != "" && ($0 ~ "^[a-z0-9_]+\\(" fd "[,)]") { print }
    fd != "" && $0 ~ "^close\\(" fd "\\)" { exit }
  ' "$work/trace" | sed -E 's/^([a-z0-9_]+)\(.*\) += (-?[0-9]+).*/\1 \2/'
}
# A read's requested size (third argument) is in the raw line; keep name, size, result.
reads_of() {
  awk -v path="\"$work/$1\"" '
    index($0, path) && /^openat/ { match($0, /= [0-9]+$/); fd = substr($0, RSTART + 2); next }
    fd != "" && $0 ~ "^read\\(" fd "," { n = split($0, a, ", "); sub(/\).*/, "", a[n]); print a[n] }
    fd != "" && $0 ~ "^close\\(" fd "\\)" { exit }
  ' "$work/trace" | tr '\n' ' '
}
check_file() {  # NAME EXPECTED_READ_SIZES EXPECTED_SEEKS
  local name=$1 want_reads=$2 want_seeks=$3
  local calls reads seeks
  calls=$(calls_of "$name")
  reads=$(reads_of "$name")
  seeks=$(grep -c '^lseek' <<<"$calls")
  local opens stats closes other
  opens=$(grep -c '^openat' <<<"$calls")
  stats=$(grep -c '^statx' <<<"$calls")
  closes=$(grep -c '^close' <<<"$calls")
  # Anything but the calls named above (the handle's fstat is allowed).
  other=$(grep -vcE '^(statx|openat|newfstatat|fstat|read|lseek|close) ' <<<"$calls")
  if [ "$reads" == "$want_reads" ] && [ "$seeks" -eq "$want_seeks" ] && [ "$opens" -eq 1 ] &&
    [ "$stats" -eq 1 ] && [ "$closes" -eq 1 ] && [ "$other" -eq 0 ]; then
    echo "ok   $name: reads of [$reads], $seeks seek(s)"
  else
    fail "$name: reads [$reads] (want [$want_reads]), seeks $seeks (want $want_seeks), opens $opens, statx $stats, closes $closes, other $other
$calls"
  fi
}
# Requested sizes: header 10, tag body 300, audio block 2048, trailer 128.
check_file tagged.mp3 "10 300 2048 128 " 1
check_file again.mp3 "10 300 2048 128 " 1
# Without a tag the reader goes back to the start before the audio block.
check_file plain.mp3 "10 2048 128 " 2

echo "$fails failed"
[ "$fails" -eq 0 ]
