#!/usr/bin/env bash
# `tagwell options` end to end: the listing, values set on the command line
# reaching the settings file and the next listing, Cancel and bad input
# changing nothing, the proxy password kept out of arguments and output.
set -u
tagwell=$(readlink -f "$1")
fails=0
cfg=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$cfg" "$work"' EXIT
export TAGWELL_CONFIG_DIR="$cfg"
reg="$cfg/registry.reg"

fail() { echo "FAIL $*"; fails=$((fails + 1)); }

check() {  # check NAME EXPECTED_STATUS EXPECTED_OUTPUT_PATTERN -- COMMAND...
  local name=$1 want=$2 pattern=$3
  shift 4
  local out status
  out=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ]; then
    fail "$name: status $status, expected $want; output: $out"
  elif ! grep -qE -- "$pattern" <<<"$out"; then
    fail "$name: output does not match /$pattern/: $out"
  else
    echo "ok   $name"
  fi
}

# The registry form of a text: its UTF-16LE bytes.
hex16() { /usr/bin/python3 -c 'import sys; print(",".join("%02x" % b for b in sys.argv[1].encode("utf-16-le")))' "$1"; }

has_value() {  # has_value NAME LINE: the settings file holds exactly this value line
  if grep -qxF -- "$2" "$reg"; then echo "ok   $1"; else fail "$1: no line $2 in: $(options_key)"; fi
}

listing() { "$tagwell" options 2>&1; }
# The options key of the settings file (the host's add-in entries differ by host).
options_key() { awk '/^\[/{on = /KZR/} on' "$reg"; }

# ---- Listing: all four pages with their controls; nothing is saved by looking.
check list-pages 0 'Page 3 "Web"' -- "$tagwell" options
out=$(listing)
for want in 'tagwell: Options' 'Page 0 "Read"  \(shown\)' 'CheckBox_SubtotalsAndOutline \(outline\) +check box = False' \
    'TextBox_MultiField_Separator1 \(separator\) +text box = "●"' 'lbl_CustomTemplateForRead +label  "<Built-In>"' \
    'combo_v240defaultEncoding \(encoding-v24\) +drop-down list = 5 "Unicode UTF-8"' \
    'SpinButton_PaddSize \(padding\) +spin button = 4' 'lbl_PaddSize +label  "v2.x tag padding 4"' \
    'TextBox_ProxyAddressPort \(proxy\) +text box = "".*\[disabled\]'; do
  grep -qE -- "$want" <<<"$out" || fail "list: no /$want/"
done
if grep -q 'KZR' "$reg" 2>/dev/null; then fail "list-saves-nothing: the options key was written"; fi

# ---- Values set on the command line reach the file and the next listing; the
# run says what was stored.
check set-ok 0 'options stored:' -- "$tagwell" options --set outline=1 --set colors=yes --set separator='|' \
  --set encoding-v23=1 --set "encoding-v24=Unicode UTF-16 without BOM (Big Endian)" --set keep-times=off \
  --set compress=true --set padding=6 --set open-playlist-folder=0 --set page=Write \
  --set CheckBox_UseProxyServer=1 --set proxy='  proxy.lan:3128 ' --set proxy-user=' me '
has_value outline-saved '"READ_Outline"=dword:ffffffff'
has_value colors-saved '"READ_UseColorsToFormat"=dword:ffffffff'
has_value separator-saved '"VIEW_MultiField_Separator1"=hex:7c,00'
has_value enc23-saved '"WRITE_DefaultEncoding230"=dword:00000001'
has_value enc24-saved '"WRITE_DefaultEncoding240"=dword:00000004'
has_value times-saved '"WRITE_PreserveFileTimes"=dword:00000000'
has_value compress-saved '"WRITE_Compress"=dword:ffffffff'
has_value padding-saved '"WRITE_PaddSize"=dword:00000006'
has_value playlist-saved '"PLAYLIST_OpenPlayListFolderAfterCreation"=dword:00000000'
has_value page-saved '"frmOptions_LastPageNum"=dword:00000001'
has_value proxy-use-saved '"WEB_ProxyUse"=dword:ffffffff'
has_value proxy-trimmed "\"WEB_Proxy\"=hex:$(hex16 proxy.lan:3128)"
has_value user-trimmed "\"WEB_ProxyUserName\"=hex:$(hex16 me)"
out=$("$tagwell" options --set outline=0 --set padding=3 --set colors=yes 2>&1)
for want in '^tagwell: options stored:$' '^  outline = False$' '^  padding = 3$'; do
  grep -qE -- "$want" <<<"$out" || fail "stored-list: no /$want/ in: $out"
done
grep -qE '^  colors = ' <<<"$out" && fail "stored-list: an unchanged value is listed: $out"
check stored-nothing 0 'options stored \(no value changed\)' -- "$tagwell" options --set outline=0
"$tagwell" options --set outline=1 --set padding=6 --set page=Write >/dev/null 2>&1
out=$(listing)
for want in 'Page 0 "Read"  \(shown\)' 'outline\) +check box = True' 'separator\) +text box = "\|"' \
    'encoding-v23\) +drop-down list = 1 "8-bit"' 'encoding-v24\) +drop-down list = 4 ' 'keep-times\) +check box = False' \
    'padding\) +spin button = 6' 'proxy\) +text box = "proxy.lan:3128"' 'proxy-user\) +text box = "me"'; do
  grep -qE -- "$want" <<<"$out" || fail "round-trip: no /$want/ in the next listing"
done

# ---- Cancel, and any bad input, leave the file as it was.
options_key >"$work/before.reg"
check cancel 0 'cancelled' -- "$tagwell" options --set outline=0 --set padding=2 --set page=3 --cancel
check bad-control 2 'no control bogus' -- "$tagwell" options --set bogus=1
check bad-form 2 'CONTROL=VALUE' -- "$tagwell" options --set outline
check bad-flag 2 'check box takes' -- "$tagwell" options --set outline=maybe
check spin-range 2 'from 1 to 6' -- "$tagwell" options --set padding=7
check not-offered 2 'choose one of' -- "$tagwell" options --set encoding-v23=5
check label 2 'label and takes no value' -- "$tagwell" options --set lbl_PaddSize=3
check bad-page 2 'pages are' -- "$tagwell" options --set page=9
# A mistake late on the line undoes the earlier settings of the same run.
check partial 2 'nothing was changed' -- "$tagwell" options --set outline=0 --set padding=0
check no-template-file 2 'is not a file' -- "$tagwell" options --template "$work/missing.xltx"
check access-read-page 2 'disabled' -- "$tagwell" --host access options --set colors=0
if options_key | cmp -s - "$work/before.reg"; then echo "ok   unchanged"; else fail "unchanged: $(options_key | diff "$work/before.reg" -)"; fi

# ---- Help shows the help page of the page in front.
check help-page 0 'FILES/mnoWeb\.htm' -- "$tagwell" options --set page=Web --show-help --cancel
check help-first-page 0 'FILES/mnoRead\.htm' -- "$tagwell" options --show-help

# ---- Values the dialog corrects: an empty address turns proxy use off, an
# empty separator becomes the default, a long one is cut to its one character.
check proxy-empty 0 'stored' -- "$tagwell" options --set proxy='   ' --set separator=
has_value proxy-off '"WEB_ProxyUse"=dword:00000000'
# Proxy use asked for without an address: the run says that it was stored off.
out=$("$tagwell" options --set proxy-use=1 2>&1)
grep -qF 'note: --set proxy-use=1 was stored as False: proxy use stays off without a proxy address' <<<"$out" \
  || fail "proxy-use-empty: no note: $out"
grep -qE '^  proxy-use = ' <<<"$out" && fail "proxy-use-empty: listed as changed: $out"
has_value proxy-use-empty '"WEB_ProxyUse"=dword:00000000'
out=$("$tagwell" options --set separator= --set proxy-use=1 --set proxy=' h:1 ' 2>&1)
grep -qF 'note: --set separator= was stored as "●": an empty separator is the default one' <<<"$out" \
  || fail "separator-note: $out"
grep -qF 'note: --set proxy= h:1  was stored as "h:1": blanks around the text are removed' <<<"$out" \
  || fail "proxy-trim-note: $out"
grep -qE '^  proxy-use = True$' <<<"$out" || fail "proxy-use-set: $out"
"$tagwell" options --set proxy-use=1 --set proxy= >/dev/null 2>&1
has_value separator-default '"VIEW_MultiField_Separator1"=hex:cf,25'
check separator-long 0 'at most 1 character; ";" was kept' -- "$tagwell" options --set separator=';,'
has_value separator-cut '"VIEW_MultiField_Separator1"=hex:3b,00'
grep -qE 'proxy\) +text box = "".*\[disabled\]' <<<"$(listing)" || fail "proxy-off: fields not disabled"

# ---- Padding level 1 is written as 1 but the next start uses 4; the code page
# is saved and shown at the next start (texts that are not one give 0).
check padding-one 0 'next start of tagwell uses 4' -- "$tagwell" options --set padding=1
has_value padding-one-saved '"WRITE_PaddSize"=dword:00000001'
grep -qE 'padding\) +spin button = 4' <<<"$(listing)" || fail "padding-one: the next start does not show 4"
for case in 1251:000004e3:1251 abc:00000000:0 65536:00000000:0 932:000003a4:932; do
  IFS=: read -r cp dword shown <<<"$case"
  out=$("$tagwell" options --set codepage=$cp 2>&1)
  [ $? -eq 0 ] || fail "codepage-$cp: $out"
  has_value "codepage-$cp-saved" "\"GENERAL_CodePage\"=dword:$dword"
  grep -qE "codepage\) +text box = \"$shown\"" <<<"$(listing)" || fail "codepage-$cp: not shown after a restart"
  if [ "$cp" != "$shown" ]; then
    grep -qF "note: --set codepage=$cp was stored as \"0\": a code page is a number from 1 to 65535" <<<"$out" \
      || fail "codepage-$cp: no note: $out"
  fi
done
"$tagwell" options --set codepage=0 >/dev/null 2>&1

# ---- The custom template must be a workbook whose first sheet is a list sheet
# (a list saved by Read is one); anything else is refused and nothing is stored.
mkdir -p "$work/music"
printf 'not really audio' >"$work/music/a.mp3"
"$tagwell" read "$work/music" -o "$work/made list.xlsx" >/dev/null 2>&1 || fail "template: could not make a list"
cp "$work/made list.xlsx" "$work/my list.xltx"
printf 'plain text\n' >"$work/notes.xlsx"
options_key >"$work/before.reg"
check template-not-workbook 2 'notes.xlsx is not a workbook or template.*nothing was changed' -- \
  "$tagwell" options --template "$work/notes.xlsx"
if /usr/bin/python3 -c "import openpyxl" 2>/dev/null; then
  /usr/bin/python3 -c 'import openpyxl, sys; wb = openpyxl.Workbook(); wb.active["A1"] = "Track"; wb.save(sys.argv[1])' \
    "$work/list.xlsx"
  check template-no-list-sheet 2 'list.xlsx has no list sheet: .*kzr_Header.*nothing was changed' -- \
    "$tagwell" options --template "$work/list.xlsx" --set outline=0
fi
if options_key | cmp -s - "$work/before.reg"; then echo "ok   template-refused-unchanged"; else fail "template-refused: settings changed"; fi
check template-list-workbook 0 'custom template = ' -- "$tagwell" options --template "$work/made list.xlsx"

# A relative path is taken from the current folder; --no-template goes back to
# the built-in layout; a choice then cancelled is not saved.
check template 0 'stored' -- bash -c "cd '$work' && '$tagwell' options --template 'my list.xltx'"
has_value template-saved "\"READ_CustomTemplate\"=hex:$(hex16 "$work/my list.xltx")"
grep -qF "lbl_CustomTemplateForRead" <<<"$(listing)" && grep -qF "\"$work/my list.xltx\"" <<<"$(listing)" \
  || fail "template: not shown by the next listing"
check template-cancel 0 'cancelled' -- "$tagwell" options --no-template --cancel
has_value template-kept "\"READ_CustomTemplate\"=hex:$(hex16 "$work/my list.xltx")"
check no-template 0 'stored' -- "$tagwell" options --no-template
has_value template-cleared '"READ_CustomTemplate"=hex:'

# ---- The proxy password: never an argument, read from standard input, never shown.
secret='Pa55-w0rd!'
check password-arg 2 'not taken on the command line' -- "$tagwell" options --set proxy-password="$secret"
check password-disabled 2 'disabled' -- bash -c "echo '$secret' | '$tagwell' options --proxy-password-stdin"
out=$(echo "$secret" | "$tagwell" options --set proxy-use=1 --set proxy=h:8080 --proxy-password-stdin 2>&1)
[ $? -eq 0 ] || fail "password-stdin: $out"
has_value password-saved "\"WEB_ProxyUserPassword\"=hex:$(hex16 "$secret")"
out=$(listing)
grep -qE 'proxy-password\) +text box = \*\*\*\*\*\*\*\* ' <<<"$out" || fail "password-masked: $out"
grep -qF -- "$secret" <<<"$out" && fail "password-shown: the listing prints the password"
out=$(printf '%0300d\n' 0 | "$tagwell" options --proxy-password-stdin 2>&1)
grep -qF '0000000000' <<<"$out" && fail "password-long: a message shows the password"
grep -qF 'at most 255 characters; the start was kept' <<<"$out" || fail "password-long: $out"

if [ "$fails" -ne 0 ]; then
  echo "$fails failure(s)"
  exit 1
fi
echo "all passed"
