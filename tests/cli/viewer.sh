#!/usr/bin/env bash
# The viewer commands end to end on a list workbook made by `tagwell read`:
# play and open-folder hand one path to a recording stand-in for xdg-open (first
# on PATH, so nothing real opens), grid and new-window change the saved workbook.
set -u
tagwell=$(readlink -f "$1")  # the script works inside its own folder
py=/usr/bin/python3
fails=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
mkdir -p "$work/cfg" "$work/bin" "$work/music/sub"

# The stand-in writes its argument count and each argument on one line.
cat >"$work/bin/xdg-open" <<'EOF'
#!/bin/sh
{ printf '%s' "$#"; for a in "$@"; do printf ' <%s>' "$a"; done; echo; } >>"$XDG_OPEN_LOG"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" XDG_OPEN_LOG="$work/opened.log"

odd='it'"'"'s $(touch PWNED); `touch PWNED2` & x.mp3'
for f in "two words.mp3" "sub/one.mp3" "$odd"; do head -c 2000 /dev/zero >"$work/music/$f"; done
cd "$work" || exit 1
if ! "$tagwell" read "$work/music" -o "$work/list.xlsx" >/dev/null 2>&1; then
  echo "FAIL setup: read did not make the list"; exit 1
fi

fail() { echo "FAIL $1"; fails=$((fails + 1)); }
ok() { echo "ok   $1"; }
# row_of FILE: the list row whose full file name ends in FILE.
row_of() {
  "$py" - "$work/list.xlsx" "$1" <<'EOF'
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows(min_row=4):
    if isinstance(row[0].value, str) and row[0].value.endswith(sys.argv[2]):
        print(row[0].row)
EOF
}
# opens NAME STATUS EXPECTED_LINE_OR_EMPTY -- COMMAND...: exit status and what the opener got.
opens() {
  local name=$1 want=$2 line=$3
  shift 4
  rm -f "$XDG_OPEN_LOG"
  "$@" >"$work/out" 2>&1
  local status=$?
  # The opener is not waited for: give it up to 3 s to leave its line.
  local tries=0
  while [ -n "$line" ] && [ ! -s "$XDG_OPEN_LOG" ] && [ "$tries" -lt 30 ]; do sleep 0.1; tries=$((tries + 1)); done
  [ -z "$line" ] && sleep 0.3
  local got=""
  [ -f "$XDG_OPEN_LOG" ] && got=$(cat "$XDG_OPEN_LOG")
  if [ "$status" -ne "$want" ]; then
    fail "$name: status $status, expected $want: $(cat "$work/out")"
  elif [ "$got" != "$line" ]; then
    fail "$name: opener got '$got', expected '$line'"
  else
    ok "$name"
  fi
}

list="$work/list.xlsx"
before=$(md5sum <"$list")
first=$("$py" -c "import openpyxl,sys; print(openpyxl.load_workbook(sys.argv[1]).active['A4'].value)" "$list")
oddrow=$(row_of "$odd")
subrow=$(row_of "sub/one.mp3")

opens play-saved-cell 0 "1 <$first>" -- "$tagwell" play "$list"
opens play-shell-characters 0 "1 <$work/music/$odd>" -- "$tagwell" play "$list" --rows "$oddrow"
if [ -e "$work/PWNED" ] || [ -e "$work/PWNED2" ] || [ -e "$work/music/PWNED" ]; then
  fail "play-shell-characters: the file name was run by a shell"
fi
opens play-empty-row 1 "" -- "$tagwell" play "$list" --rows 2
grep -q 'nothing played' "$work/out" || fail "play-empty-row: no reason given: $(cat "$work/out")"
opens play-old-host 0 "1 <$first>" -- "$tagwell" --host-version 11 play "$list"
opens play-database-host 1 "" -- "$tagwell" --host access play "$list"
opens open-folder-row 0 "1 <$work/music/sub/>" -- "$tagwell" open-folder "$list" --rows "$subrow"
opens open-folder-workbook 0 "1 <$work>" -- "$tagwell" open-folder --workbook-folder "$list" --rows "$subrow"
opens open-folder-shift 0 "1 <$work>" -- "$tagwell" --shift open-folder "$list"
opens open-folder-empty-row 0 "1 <$work>" -- "$tagwell" open-folder "$list" --rows 2
[ "$(md5sum <"$list")" = "$before" ] && ok "play-leaves-workbook" || fail "play-leaves-workbook: the list was rewritten"

# Cells edited by the user to name something that is not an mp3 file or is gone.
"$py" - "$list" "$work/edited.xlsx" "$work/music" <<'EOF'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
ws['A4'] = '/etc/passwd'
ws['A5'] = sys.argv[3] + '/gone/gone.mp3'
ws['A6'] = sys.argv[3] + '/sub'
wb.save(sys.argv[2])
EOF
opens play-not-mp3 1 "" -- "$tagwell" play "$work/edited.xlsx" --rows 4
opens play-missing 1 "" -- "$tagwell" play "$work/edited.xlsx" --rows 5
opens open-folder-missing 1 "" -- "$tagwell" open-folder "$work/edited.xlsx" --rows 5
opens play-folder 1 "" -- "$tagwell" play "$work/edited.xlsx" --rows 6

# view_of FILE: grid lines of the active sheet, workbook views (x,y in twips),
# sheet views, borders of A4 and C5; fails when the file does not open.
view_of() {
  "$py" - "$1" <<'EOF'
import sys, openpyxl, zipfile, re
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()
grid = ws.sheet_view.showGridLines is not False
views = ' '.join('%s,%s' % (v.xWindow or 0, v.yWindow or 0) for v in wb.views)
print('grid=%d views=%s sheetviews=%d A4=%s C5=%s' % (grid, views, len(re.findall('<sheetView ', xml)),
      ws['A4'].border.left.style, ws['C5'].border.bottom.style))
EOF
}
expect_view() {  # NAME FILE PATTERN
  local got
  got=$(view_of "$2" 2>&1)
  if grep -qE -- "$3" <<<"$got"; then ok "$1"; else fail "$1: $got does not match /$3/"; fi
}

cp "$list" "$work/grid.xlsx"
start=$(view_of "$work/grid.xlsx" | grep -o 'grid=[01]')
flipped=$([ "$start" = grid=1 ] && echo grid=0 || echo grid=1)
"$tagwell" grid "$work/grid.xlsx" >/dev/null 2>&1 || fail "grid: status $?"
expect_view grid-one-cell "$work/grid.xlsx" "^$flipped .*A4=None C5=None"
"$tagwell" grid "$work/grid.xlsx" >/dev/null 2>&1 || fail "grid-back: status $?"
expect_view grid-one-cell-back "$work/grid.xlsx" "^$start "
"$tagwell" grid "$work/grid.xlsx" --rows 4:5 >/dev/null 2>&1 || fail "grid-rows: status $?"
expect_view grid-rows-draw "$work/grid.xlsx" "A4=hair C5=hair"
"$tagwell" grid "$work/grid.xlsx" --rows 4:5 >/dev/null 2>&1 || fail "grid-rows-clear: status $?"
expect_view grid-rows-clear "$work/grid.xlsx" "A4=None C5=None"

cp "$list" "$work/window.xlsx"
"$tagwell" new-window "$work/window.xlsx" >/dev/null 2>&1 || fail "new-window: status $?"
# The second window sits one step (24 and 20 points) right of and below the first.
expect_view new-window "$work/window.xlsx" "views=0,0 480,400 sheetviews=2"
zooms=$(unzip -p "$work/window.xlsx" xl/worksheets/sheet1.xml | grep -o 'zoomScale="[0-9]*"')
if [ "$(wc -l <<<"$zooms")" -eq 2 ] && [ "$(sort -u <<<"$zooms" | wc -l)" -eq 1 ]; then
  ok "new-window-zoom"
else
  fail "new-window-zoom: expected the same zoom in both windows: $zooms"
fi

echo "$fails failed"
[ "$fails" -eq 0 ]
