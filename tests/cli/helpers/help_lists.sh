# The commands and options of the tagwell executable, read from its --help
# output, for the tests that keep the manual page and the completion in step.
# Sourced; each function prints one name per line.

# tagwell_commands EXECUTABLE: the subcommands.
tagwell_commands() {
  "$1" --help | awk '/^Subcommands:/ { on = 1; next } on && /^[^ ]/ { on = 0 } on && /^  [a-z]/ { print $1 }'
}

# tagwell_options EXECUTABLE [COMMAND]: the options of COMMAND, or the global
# options without one; each spelling (-o, --output) on its own line.
tagwell_options() {
  { if [ -n "${2:-}" ]; then "$1" "$2" --help; else "$1" --help; fi; } |
    awk '/^Options:/ { on = 1; next } on && /^[^ ]/ { on = 0 }
         on && /^  -/ { n = split($1, spelling, ","); for (i = 1; i <= n; i++) print spelling[i] }'
}
