# bash completion for tagwell: the commands, each command's options, folders
# for read, .xlsx workbooks for the list commands, playlist formats and help
# topics. Needs nothing from the bash-completion package.
# The lists below are checked against `tagwell --help` and each
# `tagwell COMMAND --help` by tests/cli/completion.sh.

_tagwell_commands='about help read write playlist webinfo options play open-folder grid new-window log ribbon info fn'
_tagwell_global_options='--shift --host-version --host --version -h --help'
# The row selection of every command that works on a list workbook.
_tagwell_selection='--sheet --rows --all'

# The options of command $1, on one line.
_tagwell_command_options() {
  local options=''
  case $1 in
    read) options='-o --output --force --no-subfolders --outline --colors --template --codepage' ;;
    write) options="$_tagwell_selection --files-only --drop-other-frames --force --codepage" ;;
    playlist) options="$_tagwell_selection -o --output --format --absolute --force --no-open --codepage" ;;
    webinfo) options="$_tagwell_selection --server --match --encoding --list -o --output --force" ;;
    open-folder) options="$_tagwell_selection --workbook-folder" ;;
    grid | new-window) options="$_tagwell_selection --force" ;;
    play) options=$_tagwell_selection ;;
    info) options='--no-subfolders --codepage' ;;
    log) options='--path --clear' ;;
    options) options='--set --template --no-template --cancel --show-help --proxy-password-stdin' ;;
  esac
  echo "$options -h --help"
}

# Files whose names end in one of the extensions $1 (a glob alternative such
# as 'xlsx' or 'xltx|xlsx'), any letter case, and folders to go down into.
_tagwell_files() {
  local IFS=$'\n' pattern
  pattern="!*.@($1)"
  compopt -o filenames 2>/dev/null
  COMPREPLY+=($(shopt -s extglob nocasematch; compgen -f -X "$pattern" -- "$cur"; compgen -d -- "$cur"))
}

_tagwell() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local i cmd='' arg=0 IFS=$' \t\n'
  COMPREPLY=()

  # The command is the first word that is neither a global option nor its value.
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --host-version | --host) ((i++)) ;;
      -*) ;;
      *) cmd=${COMP_WORDS[i]}; break ;;
    esac
  done

  if [[ -z $cmd ]]; then
    case $prev in
      --host) COMPREPLY=($(compgen -W 'excel access' -- "$cur")) ;;
      --host-version) ;;
      *)
        if [[ $cur == -* ]]; then
          COMPREPLY=($(compgen -W "$_tagwell_global_options" -- "$cur"))
        else
          COMPREPLY=($(compgen -W "$_tagwell_commands" -- "$cur"))
        fi
        ;;
    esac
    return 0
  fi

  # The value of an option.
  case $prev in
    --format)
      [[ $cmd == playlist ]] && COMPREPLY=($(compgen -W 'm3u m3u-short m3u8 wpl' -- "$cur"))
      return 0
      ;;
    --encoding) COMPREPLY=($(compgen -W 'unicode' -- "$cur")); return 0 ;;
    --codepage) COMPREPLY=($(compgen -W 'unicode 0 1250 1251 1252 1253 1254 1255 1256 1257 1258 874 932 936 949 950' -- "$cur")); return 0 ;;
    --template) _tagwell_files 'xltx|xlsx|xltm|xlsm|xlt|xls'; return 0 ;;
    -o | --output)
      case $cmd in
        playlist) _tagwell_files 'm3u|m3u8|wpl' ;;
        read | webinfo) _tagwell_files 'xlsx' ;;
      esac
      return 0
      ;;
    --sheet | --rows | --match | --server | --set) return 0 ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_tagwell_command_options "$cmd")" -- "$cur"))
    return 0
  fi

  # Operands: count the ones before the cursor (words after the command that
  # are neither options nor option values).
  for ((i++; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --format | --encoding | --codepage | --template | -o | --output | --sheet | --rows | --match | --server | --set) ((i++)) ;;
      -*) ;;
      *) ((arg++)) ;;
    esac
  done
  case $cmd in
    read)
      compopt -o filenames 2>/dev/null
      local IFS=$'\n'
      COMPREPLY=($(compgen -d -- "$cur"))
      ;;
    write | playlist | webinfo | play | open-folder | grid | new-window) _tagwell_files 'xlsx' ;;
    info) _tagwell_files 'mp3' ;;
    help)
      ((arg == 0)) && COMPREPLY=($(compgen -W 'Introduction Features Setup mnOverview mnRead mnMakePlayList
        mnWrite mnWeb_Info mnWeb_FreeDB mnoRead mnoWrite mnoGeneral mnoWeb mnEtc mnAbout' -- "$cur"))
      ;;
    fn) ((arg == 0)) && COMPREPLY=($(compgen -W 'isstringansi v1genre' -- "$cur")) ;;
  esac
  return 0
}

complete -F _tagwell tagwell
