#!/usr/bin/env bash
# The tagwell executable end to end: version, about, usage errors, and the
# settings folder it is pointed at.
set -u
tagwell="$1"
fails=0
cfg=$(mktemp -d)
trap 'rm -rf "$cfg"' EXIT
export TAGWELL_CONFIG_DIR="$cfg"

check() {  # check NAME EXPECTED_STATUS EXPECTED_OUTPUT_PATTERN -- COMMAND...
  local name=$1 want=$2 pattern=$3
  shift 4
  local out status
  out=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ]; then
    echo "FAIL $name: status $status, expected $want; output: $out"
    fails=$((fails + 1))
  elif ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL $name: output does not match /$pattern/: $out"
    fails=$((fails + 1))
  else
    echo "ok   $name"
  fi
}

check version 0 '^tagwell 1\.0\.510$' -- "$tagwell" --version
check version-after-option 0 '^tagwell 1\.0\.510$' -- "$tagwell" --shift --version
# `--version` alone is answered before the command line parser runs: the same bytes.
if ! cmp -s <("$tagwell" --version) <("$tagwell" --host-version 12 --version); then
  echo "FAIL version-bytes: --version alone and after an option print different bytes"; fails=$((fails + 1))
fi
check about 0 '1\.0\.510 from Wed Jan 07 03:08:00 2009' -- "$tagwell" about
check about-settings 0 "Settings: +$cfg/registry.reg" -- "$tagwell" about
check about-access 0 'Office.Access.Addins' -- "$tagwell" --host access about
check unknown-command 2 'not expected' -- "$tagwell" frobnicate
check unknown-option 2 'not expected' -- "$tagwell" --frobnicate about
check bad-host 2 'host' -- "$tagwell" --host calc about
check no-command 2 'Usage|Commands' -- "$tagwell"
check write-needs-workbook 2 'workbook' -- "$tagwell" write
check ribbon-spreadsheet 0 'idMso="TabData"' -- "$tagwell" ribbon
check ribbon-access 0 'kzr XLonly data END' -- "$tagwell" --host access ribbon
if "$tagwell" --host access ribbon | grep -q 'TabData'; then
  echo "FAIL ribbon-access: the spreadsheet-only block was not cut"; fails=$((fails + 1))
fi

# A start writes the host's add-in entry, never the options key while nothing changed.
if [ ! -f "$cfg/registry.reg" ] || grep -q 'KZR' "$cfg/registry.reg"; then
  echo "FAIL settings-file: expected the add-in entry only"; fails=$((fails + 1))
fi
if [ "$(stat -c %a "$cfg/registry.reg")" != 600 ]; then
  echo "FAIL settings-mode: $(stat -c %a "$cfg/registry.reg")"; fails=$((fails + 1))
fi

echo "$fails failed"
[ "$fails" -eq 0 ]
