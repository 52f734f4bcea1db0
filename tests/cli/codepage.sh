#!/usr/bin/env bash
# The 8-bit code page of tag text end to end: --codepage for one run of info,
# read and write, the code page saved in the options in force at the next
# command (over the locale's default), and a wrong value listing the choices.
set -u
tagwell=$(readlink -f "$1")
fails=0
cfg=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$cfg" "$work"' EXIT
export TAGWELL_CONFIG_DIR="$cfg" TAGWELL_STATE_DIR="$work/state" XDG_STATE_HOME="$work/state"
# The C locale counts as English: its 8-bit code page is 1252.
export LC_ALL=C
unset LANG LC_CTYPE

fail() { echo "FAIL $*"; fails=$((fails + 1)); }
ok() { echo "ok   $*"; }

# A file with only an ID3v1 trailer whose title is "Привет" in code page 1251,
# and one whose title is "Grüße" in UTF-8.
mkdir -p "$work/music" "$work/other"
/usr/bin/python3 - "$work" <<'PY'
import sys
def trailer(title):
    field = lambda b, n: b[:n].ljust(n, b"\0")
    return b"TAG" + field(title, 30) + field(b"Band", 30) + field(b"", 30) + b"1999" + field(b"", 30) + b"\x11"
open(sys.argv[1] + "/music/cyr.mp3", "wb").write(b"\0" * 64 + trailer("Привет".encode("cp1251")))
open(sys.argv[1] + "/other/utf.mp3", "wb").write(b"\0" * 64 + trailer("Grüße".encode("utf-8")))
PY
cyr="$work/music/cyr.mp3"

title() {  # title JSON_LINE: the ID3v1 title of `tagwell info`
  /usr/bin/python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["id3v1"]["title"])'
}

expect_title() {  # expect_title NAME WANT ARGS...: the title info prints with ARGS
  local name=$1 want=$2 out got
  shift 2
  out=$("$tagwell" "$@" 2>&1) || { fail "$name: status $?: $out"; return; }
  got=$(title <<<"$out")
  if [ "$got" = "$want" ]; then ok "$name"; else fail "$name: title '$got', expected '$want'"; fi
}

# ---- One run: --codepage decodes the title; the locale's default does not.
expect_title info-1251 "Привет" info --codepage 1251 "$cyr"
expect_title info-default "Ïðèâåò" info "$cyr"
expect_title info-unicode "Grüße" info --codepage unicode "$work/other/utf.mp3"
expect_title info-unicode-case "Grüße" info --codepage UNICODE "$work/other/utf.mp3"
[ -e "$cfg/registry.reg" ] && grep -q CodePage "$cfg/registry.reg" && fail "one-run: the code page was saved"

# ---- A wrong value lists the choices and is a usage error; nothing runs.
for bad in 99999 1200 65000 abc ""; do
  out=$("$tagwell" info --codepage "$bad" "$cyr" 2>&1)
  status=$?
  if [ "$status" -ne 2 ]; then
    fail "bad-$bad: status $status: $out"
  elif ! grep -q 'is not a code page for 8-bit tag text; choose one of' <<<"$out" ||
    ! grep -qE '^  1251 +"' <<<"$out" || ! grep -qE '^  unicode +UTF-8' <<<"$out" ||
    ! grep -qE "^  0 +the locale's default, now 1252" <<<"$out"; then
    fail "bad-$bad: no list of choices: $out"
  elif grep -q '"id3v1"' <<<"$out"; then
    fail "bad-$bad: the command ran"
  else
    ok "bad-$bad"
  fi
done
"$tagwell" read --help 2>&1 | grep -q -- '--codepage' || fail "read --help does not offer --codepage"
"$tagwell" write --help 2>&1 | grep -q -- '--codepage' || fail "write --help does not offer --codepage"
"$tagwell" playlist --help 2>&1 | grep -q -- '--codepage' || fail "playlist --help does not offer --codepage"

# ---- The saved option is in force at the next command; --codepage 0 goes back
# to the locale's for one run; an unusable saved code page gives way to the locale's.
out=$("$tagwell" options --set codepage=1251 2>&1) || fail "save: $out"
grep -qE '^  codepage = "1251"' <<<"$out" || fail "save: the stored value is not shown: $out"
grep -qx '"GENERAL_CodePage"=dword:000004e3' "$cfg/registry.reg" || fail "save: not in the settings file"
expect_title saved-1251 "Привет" info "$cyr"
expect_title saved-overridden "Ïðèâåò" info --codepage 0 "$cyr"
expect_title saved-overridden-1252 "Ïðèâåò" info --codepage 1252 "$cyr"
expect_title saved-still "Привет" info "$cyr"

# Read takes the saved code page too (checked in the list through openpyxl).
if /usr/bin/python3 -c "import openpyxl" 2>/dev/null; then
  "$tagwell" read "$work/music" -o "$work/list.xlsx" >/dev/null 2>&1 || fail "read: status $?"
  "$tagwell" read --codepage 1252 "$work/music" -o "$work/list1252.xlsx" >/dev/null 2>&1 || fail "read-1252: status $?"
  /usr/bin/python3 - "$work/list.xlsx" "$work/list1252.xlsx" <<'PY' || fail "read: the list's titles"
import sys, openpyxl
def titles(path):
    ws = openpyxl.load_workbook(path).worksheets[0]
    return {str(v) for row in ws.iter_rows(min_row=4, values_only=True) for v in row if v is not None}
saved, cp1252 = titles(sys.argv[1]), titles(sys.argv[2])
ok = "Привет" in saved and "Ïðèâåò" in cp1252 and "Привет" not in cp1252
print("ok   read-saved and read-1252" if ok else f"titles: {saved} / {cp1252}")
sys.exit(0 if ok else 1)
PY
fi

out=$("$tagwell" options --set codepage=1200 2>&1) || fail "save-1200: $out"
grep -q 'code page 1200 cannot hold 8-bit tag text' <<<"$out" || fail "save-1200: no note: $out"
expect_title saved-unusable "Ïðèâåò" info "$cyr"
out=$("$tagwell" options --set codepage=0 2>&1) || fail "save-0: $out"
expect_title saved-default "Ïðèâåò" info "$cyr"

# ---- Write encodes 8-bit text in the run's code page: a title typed in the
# list is written into the ID3v1 trailer of a real MP3 file as code page 1251 bytes.
if command -v lame >/dev/null && /usr/bin/python3 -c "import openpyxl" 2>/dev/null; then
  mkdir -p "$work/song"
  song="$work/song/song.mp3"
  /usr/bin/python3 - "$work/song" <<'PY'
import sys, wave
w = wave.open(sys.argv[1] + "/s.wav", "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100); w.writeframes(b"\0\0" * 44100); w.close()
PY
  lame --quiet -b 64 "$work/song/s.wav" "$song" && rm "$work/song/s.wav"
  /usr/bin/python3 - "$song" <<'PY'
import sys
field = lambda b, n: b[:n].ljust(n, b"\0")
open(sys.argv[1], "ab").write(b"TAG" + field("Привет".encode("cp1251"), 30) + field(b"Band", 30) + field(b"", 30)
                              + b"1999" + field(b"", 30) + b"\x11")
PY
  "$tagwell" read --codepage 1252 "$work/song" -o "$work/song.xlsx" >/dev/null 2>&1 || fail "write: read status $?"
  /usr/bin/python3 - "$work/song.xlsx" <<'PY'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for row in wb.worksheets[0].iter_rows(min_row=4):
    for c in row:
        if c.value == "Ïðèâåò":
            c.value = "Мир"
wb.save(sys.argv[1])
PY
  out=$("$tagwell" write --codepage 1251 --all "$work/song.xlsx" 2>&1) || fail "write-1251: status $?: $out"
  if tail -c 125 "$song" | head -c 4 | cmp -s - <(printf 'Мир\0' | iconv -f UTF-8 -t CP1251); then
    ok "write-1251"
  else
    fail "write-1251: trailer title $(tail -c 125 "$song" | head -c 30 | od -An -c)"
  fi
fi

if [ "$fails" -ne 0 ]; then
  echo "$fails failure(s)"
  exit 1
fi
echo "all passed"
