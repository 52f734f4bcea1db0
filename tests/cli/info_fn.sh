#!/usr/bin/env bash
# `tagwell fn` and `tagwell info` end to end: worksheet function results per
# value, the host check, usage errors, and the exact JSON line of a small file
# made here byte by byte (ID3v2.3 tag, one MPEG frame, ID3v1.1 trailer).
set -u
tagwell=$(realpath "$1")
fails=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
export LC_ALL=C  # 8-bit tag text in code page 1252

fail() { echo "FAIL $1"; fails=$((fails + 1)); }
expect_output() {  # NAME EXPECTED -- COMMAND...
  local name=$1 want=$2
  shift 3
  local got
  got=$("$@" 2>&1)
  if [ "$got" == "$want" ]; then echo "ok   $name"; else fail "$name: got [$got], expected [$want]"; fi
}
expect_status() {  # NAME STATUS -- COMMAND...
  local name=$1 want=$2
  shift 3
  "$@" >/dev/null 2>&1
  local status=$?
  if [ "$status" -eq "$want" ]; then echo "ok   $name"; else fail "$name: status $status, expected $want"; fi
}

expect_output v1genre "$(printf 'Rock\nTechno\nReggae\n#NUM!\n\n#NUM!\nBlues\n17\n#N/A\n#NUM!\n#DIV/0!\n')" -- \
  "$tagwell" fn v1genre 17 17.5 16.5 256 200 TRUE FALSE "  Rock  " Rocks -1 '#DIV/0!'
expect_output v1genre-empty-and-text "$(printf '\nRock\n')" -- "$tagwell" fn v1genre "" "17"
expect_output isstringansi "$(printf '1\n0\n1\n1\n1\n#N/A\n')" -- \
  "$tagwell" fn isstringansi abc "café" "  " 5 TRUE '#n/a'
expect_output not-the-spreadsheet "#N/A" -- "$tagwell" --host access fn v1genre 17
expect_status fn-unknown-function 2 -- "$tagwell" fn nosuch 1
expect_status fn-no-values 2 -- "$tagwell" fn v1genre

# A file: ID3v2.3 tag with TIT2 (quote, backslash, newline, tab, é in Latin-1)
# and TPE1, then one MPEG 1 Layer III frame (128 kbit/s, 44100 Hz, joint stereo
# with mid/side), then an ID3v1.1 trailer (track 5, genre 17).
f="$work/song.mp3"
{
  printf 'ID3\x03\x00\x00\x00\x00\x00\x2b'                 # tag body of 43 bytes
  printf 'TIT2\x00\x00\x00\x0a\x00\x00\x00a"b\\c\nd\t\xe9'  # 10 content bytes
  printf 'TPE1\x00\x00\x00\x03\x00\x00\x00Me'                # 3 content bytes
  head -c 10 /dev/zero                                          # padding
} >"$f"
printf '\xff\xfb\x90\x64' >>"$f"
head -c 413 /dev/zero >>"$f"
{
  printf 'TAG'
  printf 'V1 title'; head -c 22 /dev/zero
  printf 'V1 artist'; head -c 21 /dev/zero
  head -c 30 /dev/zero
  printf '2001'
  printf 'c'; head -c 27 /dev/zero; printf '\x00\x05\x11'
} >>"$f"
size=$(stat -c %s "$f")  # 53 + 417 + 128 = 598
touch -d '2021-03-04 05:06:07' "$f"

duration=$(awk -v n=$((size - 53)) 'BEGIN { printf "%.10g", n * 8 / 128000 }')
want='{"path":"'"$f"'","name":"song","size":598,"result":0,"created":"X","modified":"2021-03-04T05:06:07",'
want+='"audio":{"bitrate":128,"sample_rate":44100,"mode":"sjm","duration":'"$duration"'},'
want+='"id3v1":{"version":"v1.1","title":"V1 title","artist":"V1 artist","album":"","year":2001,"comment":"c","track":5,"genre":17,"genre_text":"Rock"},'
want+='"id3v2":{"version":"v2.3","header_flags":0,"size":53,"frames":[{"id":"TIT2","values":["a\"b\\c\nd\té"]},{"id":"TPE1","values":["Me"]}]}}'
got=$("$tagwell" info "$f" | sed -E 's/"created":"[^"]*"/"created":"X"/')
if [ "$got" == "$want" ]; then echo "ok   info-json"; else fail "info-json:
  got  $got
  want $want"; fi

# Relative paths become absolute; a missing file is reported and fails the run
# while the other files are still printed.
out=$(cd "$work" && "$tagwell" info song.mp3 missing.mp3 2>"$work/err")
status=$?
if [ $status -eq 1 ] && grep -q '"path":"'"$f"'"' <<<"$out" && grep -q 'missing.mp3' "$work/err"; then
  echo "ok   info-missing"
else
  fail "info-missing: status $status, out [$out], err [$(cat "$work/err")]"
fi

# A file without tags or audio: every part null.
printf 'hello' >"$work/plain.mp3"
expect_output info-empty-parts 'null null null' -- bash -c \
  "'$tagwell' info '$work/plain.mp3' | sed -E 's/.*\"audio\":(null).*\"id3v1\":(null).*\"id3v2\":(null)\\}/\\1 \\2 \\3/'"

# Every line is valid JSON.
if [ -x /usr/bin/python3 ]; then
  if "$tagwell" info "$f" "$work/plain.mp3" | /usr/bin/python3 -c '
import json, sys
for line in sys.stdin: json.loads(line)'; then echo "ok   info-valid-json"; else fail "info-valid-json"; fi
fi

echo "$fails failed"
[ "$fails" -eq 0 ]
