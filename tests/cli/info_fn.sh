#!/usr/bin/env bash
# `tagwell fn` and `tagwell info` end to end: worksheet function results per
# value, the host check, usage errors, the exact JSON line of a small file
# made here byte by byte (ID3v2.3 tag, one MPEG frame, ID3v1.1 trailer), and
# folders walked as Read walks them.
set -u
tagwell=$(realpath "$1")
fails=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
export LC_ALL=C  # 8-bit tag text in code page 1252
source "$(dirname "$0")/helpers/as_nobody.sh"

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

# Text in UTF-16 with what JSON must escape or encode: control codes, DEL, a
# character outside the BMP (a surrogate pair), a lone surrogate (U+FFFD), and
# a CJK character behind it.
g="$work/escapes.mp3"
{
  printf 'ID3\x03\x00\x00\x00\x00\x00\x2b'                 # tag body of 43 bytes
  printf 'TIT2\x00\x00\x00\x17\x00\x00\x01\xff\xfe'        # 23 content bytes: UTF-16 LE with a mark
  printf '\x01\x00\x7f\x00\x08\x00\x0c\x00\x0d\x00\x3c\xd8\xb5\xdf\x00\xd8\x22\x6f\x41\x00'
  head -c 10 /dev/zero
} >"$g"
want='"frames":[{"id":"TIT2","values":["\u0001\u007f\b\f\r'$'\xf0\x9f\x8e\xb5\xef\xbf\xbd\xe6\xbc\xa2''A"]}]'
got=$("$tagwell" info "$g" | grep -o '"frames":.*\]')
if [ "$got" == "$want" ]; then echo "ok   info-json-escapes"; else fail "info-json-escapes:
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

# Folders: each is walked as Read walks it (a folder's own files in name order,
# letter case folded, then its subfolders; a link back up is not followed), and
# gives the very lines its files give when named one by one in that order.
tree="$work/tree"
mkdir -p "$tree/deep/more" "$tree/Zed" "$tree/empty"
for name in b.MP3 A.mp3 a.mp3 deep/c.mp3 deep/more/d.mp3 Zed/e.mp3; do cp "$f" "$tree/$name"; done
cp "$work/plain.mp3" "$tree/deep/0.mp3"
printf 'not music' >"$tree/notes.txt"
ln -s .. "$tree/deep/up"
ordered=("$tree/A.mp3" "$tree/a.mp3" "$tree/b.MP3" "$tree/deep/0.mp3" "$tree/deep/c.mp3" "$tree/deep/more/d.mp3"
  "$tree/Zed/e.mp3")
one_by_one=$("$tagwell" info "${ordered[@]}")
walked=$("$tagwell" info "$tree" 2>"$work/err")
status=$?
if [ $status -eq 0 ] && [ "$walked" == "$one_by_one" ] && [ "$(wc -l <<<"$walked")" -eq 7 ] && [ ! -s "$work/err" ]; then
  echo "ok   info-folder"
else
  fail "info-folder: status $status, err [$(cat "$work/err")], got
$walked
  want
$one_by_one"
fi
expect_output info-folder-relative "$walked" -- bash -c "cd '$work' && '$tagwell' info tree/./deep/.. 2>&1"
expect_output info-no-subfolders "$(printf '%s\n' "${ordered[@]:0:3}")" -- bash -c \
  "'$tagwell' info --no-subfolders '$tree' | sed -E 's/^\{\"path\":\"([^\"]*)\".*/\1/'"

# Files and folders mixed, in the order given; a missing folder is reported as a
# missing file is, the run fails and the arguments after it still print.
"$tagwell" info "$f" "$tree/Zed" "$work/no such folder" "$tree/deep/more/" "$work/plain.mp3" \
  >"$work/out" 2>"$work/err"
status=$?
want_paths=$(printf '%s\n' "$f" "$tree/Zed/e.mp3" "$tree/deep/more/d.mp3" "$work/plain.mp3")
got_paths=$(sed -E 's/^\{"path":"([^"]*)".*/\1/' "$work/out")
if [ $status -eq 1 ] && [ "$got_paths" == "$want_paths" ] &&
  [ "$(cat "$work/err")" == "tagwell: $work/no such folder: code 14: File not found: No such file or directory" ]; then
  echo "ok   info-mixed"
else
  fail "info-mixed: status $status, paths [$got_paths], err [$(cat "$work/err")]"
fi

# What Read reports of a walk shows on stderr as Read shows it: an entry left
# out fails the run, a name that is not UTF-8 only says so.
mkdir -p "$work/odd"
cp "$f" "$work/odd/$(printf 'caf\xe9.mp3')"
"$tagwell" info "$work/odd" >"$work/out" 2>"$work/err"
status=$?
if [ $status -eq 0 ] && grep -qF '"path":"'"$work"'/odd/caf\\xE9.mp3"' "$work/out" &&
  [ "$(cat "$work/err")" == "tagwell: $work/odd/caf\xE9.mp3: the name is not UTF-8: each \xHH in it stands for a byte" ]; then
  echo "ok   info-folder-name-not-utf8"
else
  fail "info-folder-name-not-utf8: status $status, out [$(cat "$work/out")], err [$(cat "$work/err")]"
fi
mkfifo "$work/odd/pipe.mp3"
"$tagwell" info "$work/odd" >"$work/out" 2>"$work/err"
status=$?
if [ $status -eq 1 ] && [ "$(wc -l <"$work/out")" -eq 1 ] &&
  grep -qxF "tagwell: $work/odd/pipe.mp3: left out: not a regular file" "$work/err"; then
  echo "ok   info-folder-left-out"
else
  fail "info-folder-left-out: status $status, out [$(cat "$work/out")], err [$(cat "$work/err")]"
fi

# A folder that cannot be read, given or met on the walk: run as another user,
# as root's permissions bind nobody.
if can_run_as_nobody "$tagwell"; then
  chmod a+rx "$work"
  mkdir -p "$work/shut/locked"
  cp "$f" "$work/shut/open.mp3"
  cp "$f" "$work/shut/locked/hidden.mp3"
  chmod -R a+rX "$work/shut" "$tree"
  chmod 000 "$work/shut/locked"
  TAGWELL_CONFIG_DIR="$work/nobody" as_nobody "$tagwell" info "$work/shut/locked" "$work/shut" "$tree/Zed" >"$work/out" 2>"$work/err"
  status=$?
  want_err="tagwell: $work/shut/locked: code 17: Failed attempt to open file to read data: Permission denied
tagwell: $work/shut/locked/: the folder cannot be read: Permission denied"
  got_paths=$(sed -E 's/^\{"path":"([^"]*)".*/\1/' "$work/out")
  if [ $status -eq 1 ] && [ "$(cat "$work/err")" == "$want_err" ] &&
    [ "$got_paths" == "$(printf '%s\n' "$work/shut/open.mp3" "$tree/Zed/e.mp3")" ]; then
    echo "ok   info-folder-unreadable"
  else
    fail "info-folder-unreadable: status $status, out [$got_paths], err [$(cat "$work/err")]"
  fi
  # A file that cannot be opened, given or met on the walk: its line keeps the
  # directory facts, the problem is on stderr and the run fails, as in Read.
  mkdir -p "$work/closed"
  cp "$f" "$work/closed/secret.mp3"
  chmod a+rx "$work/closed"
  chmod 000 "$work/closed/secret.mp3"
  TAGWELL_CONFIG_DIR="$work/nobody" as_nobody "$tagwell" info "$work/closed/secret.mp3" "$work/closed" >"$work/out" 2>"$work/err"
  status=$?
  want_line="tagwell: $work/closed/secret.mp3: code 17: Failed attempt to open file to read data: Permission denied"
  if [ $status -eq 1 ] && [ "$(cat "$work/err")" == "$(printf '%s\n' "$want_line" "$want_line")" ] &&
    [ "$(grep -c "^{\"path\":\"$work/closed/secret.mp3\",.*\"size\":$(stat -c %s "$f")," "$work/out")" -eq 2 ]; then
    echo "ok   info-file-unopenable"
  else
    fail "info-file-unopenable: status $status, out [$(cat "$work/out")], err [$(cat "$work/err")]"
  fi
else
  echo "skip info-folder-unreadable: not root, or no setpriv"
fi

echo "$fails failed"
[ "$fails" -eq 0 ]
