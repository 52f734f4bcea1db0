#!/usr/bin/env bash
# Shell completion: the bash script is sourced and its function run the way
# bash runs it on TAB (COMP_WORDS, COMP_CWORD); the zsh script is checked for
# syntax when zsh is there. Both must offer exactly the commands and options
# that `tagwell --help` and `tagwell COMMAND --help` list, so a new option
# cannot be left out of them unnoticed.
set -u
tagwell=$(readlink -f "$1")  # the test changes folders
here=$(cd "$(dirname "$0")" && pwd)
bash_script="$here/../../completion/tagwell.bash"
zsh_script="$here/../../completion/_tagwell"
source "$here/helpers/help_lists.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" TAGWELL_STATE_DIR="$work/state"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

bash -n "$bash_script" || fail "bash -n $bash_script"
if command -v zsh >/dev/null; then
  zsh -n "$zsh_script" || fail "zsh -n $zsh_script"
  head -n 1 "$zsh_script" | grep -qx '#compdef tagwell' || fail "_tagwell does not start with #compdef tagwell"
else
  echo "zsh missing: zsh -n skipped"
fi

source "$bash_script"
complete -p tagwell | grep -q -- '-F _tagwell' || fail "no complete -F for tagwell"
# complete WORD...: the completions of the last word, sorted, one per line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tagwell tagwell "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}
expect() {  # expect "WANTED" WORD...
  local wanted=$1 got
  shift
  got=$(complete_words "$@")
  [ "$got" = "$wanted" ] || fail "completing '$*': got [$(echo $got)], wanted [$(echo $wanted)]"
}

expect "write" tagwell wri
expect "open-folder" tagwell --shift ope
expect "webinfo"$'\n'"write" tagwell --host-version 12 w
expect "access" tagwell --host acc
expect "m3u"$'\n'"m3u-short"$'\n'"m3u8"$'\n'"wpl" tagwell playlist list.xlsx --format ''
expect "m3u8" tagwell playlist --format m3u8
expect "mnMakePlayList" tagwell help mnM
expect "isstringansi"$'\n'"v1genre" tagwell fn ''
expect "" tagwell fn v1genre ''

# File arguments: folders for read, workbooks (and folders to go into) for the
# list commands, whatever the letter case of the extension.
mkdir -p "$work/files/sub folder"
touch "$work/files/list.xlsx" "$work/files/OLD.XLSX" "$work/files/notes.txt" "$work/files/song.mp3"
cd "$work/files" || exit 1
expect "sub folder" tagwell read ''
expect "OLD.XLSX"$'\n'"list.xlsx"$'\n'"sub folder" tagwell write ''
expect "OLD.XLSX"$'\n'"list.xlsx"$'\n'"sub folder" tagwell playlist --all ''
expect "song.mp3"$'\n'"sub folder" tagwell info ''
cd "$work" || exit 1

# The commands and options match --help, in both directions.
wanted=$(tagwell_commands "$tagwell" | LC_ALL=C sort)
[ -n "$wanted" ] || fail "no commands read from tagwell --help"
expect "$wanted" tagwell ''
wanted=$(tagwell_options "$tagwell" | LC_ALL=C sort)
expect "$wanted" tagwell -
for command in $(tagwell_commands "$tagwell"); do
  wanted=$(tagwell_options "$tagwell" "$command" | LC_ALL=C sort)
  expect "$wanted" tagwell "$command" -

  # zsh: the command is in the command list and its case branch (from its
  # label to ";;") names each of its options; the shared ones come from $help,
  # $selection and $codepage.
  grep -qE "^ *'$command:" "$zsh_script" || fail "_tagwell does not list the command $command"
  branch=$(awk -v c="$command" '
    $0 ~ "^ *\\(([a-z|-]*\\|)?" c "(\\|[a-z|-]*)?\\)$" { on = 1; next }
    on && /^ *;;/ { exit }
    on { print }' "$zsh_script")
  [ -n "$branch" ] || { fail "_tagwell has no branch for $command"; continue; }
  offered=$(grep -oE -- "(^|[^a-z-])--?[a-z][a-z0-9-]*[=+[]" <<<"$branch" | sed -E 's/^[^-]//; s/[=+[]$//')
  grep -q '\$help' <<<"$branch" && offered+=$'\n-h\n--help'
  grep -q '\$selection' <<<"$branch" && offered+=$'\n--sheet\n--rows\n--all'
  grep -q '\$codepage' <<<"$branch" && offered+=$'\n--codepage'
  offered=$(sed '/^$/d' <<<"$offered" | LC_ALL=C sort -u)
  [ "$offered" = "$wanted" ] || fail "_tagwell's $command branch offers [$(echo $offered)], --help lists [$(echo $wanted)]"
done

[ $fails -eq 0 ] || exit 1
echo "ok"
