#!/usr/bin/env bash
# The manual page doc/tagwell.1: groff and man render it without a warning, it
# has the usual sections, and it documents every command of `tagwell --help`
# and every option of each `tagwell COMMAND --help` in that command's entry.
# Exits 77 (skipped) without groff.
set -u
tagwell=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
page="$here/../../doc/tagwell.1"
source "$here/helpers/help_lists.sh"
command -v groff >/dev/null || { echo "groff missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" TAGWELL_STATE_DIR="$work/state"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -man -ww -z: $warnings"
if command -v man >/dev/null; then
  MANWIDTH=80 man --warnings -l "$page" >"$work/man.txt" 2>"$work/man.err" || fail "man -l failed"
  [ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
  grep -q 'tagwell - edit the ID3 tags of MP3 files' "$work/man.txt" || fail "man -l rendered no NAME line"
else
  echo "man missing: man -l skipped"
fi

# Plain text, wide and without hyphenation, so each entry is easy to cut out.
groff -man -Tascii -rHY=0 -rLL=250n -P-cbou "$page" >"$work/page.txt" 2>/dev/null
# A request that ran into the text before it shows up as its own name.
stray=$(grep -nE '\.(TP|TQ|IP|PP|RS|RE|SH|B|I|BR|BI|IR|RB|RI)( |$)' "$work/page.txt")
[ -z "$stray" ] || fail "roff requests printed as text: $stray"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS SELECTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$section" "$work/page.txt" || fail "no $section section"
done
# section NAME: the text of a section; entry NAME: a command's entry under COMMANDS.
section() { awk -v s="$1" '$0 == s { on = 1; next } on && /^[A-Z]/ { exit } on { print }' "$work/page.txt"; }
entry() {
  section COMMANDS | awk -v c="$1" '
    /^       [^ ]/ { on = ($1 == c) } on { print }'
}
documents() {  # documents TEXT OPTION: OPTION stands in TEXT as a word
  grep -qE -- "(^|[][ ,(|])$2([][ ,=.)|]|$)" <<<"$1"
}

global=$(section OPTIONS)
for option in $(tagwell_options "$tagwell"); do
  documents "$global" "$option" || fail "the OPTIONS section does not document $option"
done
selection=$(section SELECTION)
for option in --rows --all --sheet; do
  documents "$selection" "$option" || fail "the SELECTION section does not document $option"
done
for code in 0 1 2 3; do
  section "EXIT STATUS" | grep -qE "^       $code( |$)" || fail "exit status $code not documented"
done
section ENVIRONMENT | grep -q TAGWELL_CDDB_SERVER || fail "TAGWELL_CDDB_SERVER not documented"

commands=$(tagwell_commands "$tagwell")
[ -n "$commands" ] || fail "no commands read from tagwell --help"
for command in $commands; do
  text=$(entry "$command")
  [ -n "$text" ] || { fail "COMMANDS has no entry for $command"; continue; }
  for option in $(tagwell_options "$tagwell" "$command"); do
    case $option in
      -h | --help) ;;  # documented once, under OPTIONS
      --rows | --all | --sheet)
        grep -q 'selection options' <<<"$text" || fail "the $command entry does not point to the selection options"
        ;;
      *) documents "$text" "$option" || fail "the $command entry does not document $option" ;;
    esac
  done
done

[ $fails -eq 0 ] || exit 1
echo "ok"
