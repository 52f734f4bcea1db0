# Running tagwell as another user (nobody), for the tests of files and folders
# it cannot read: root's permissions would let it read them all. Sourced.

# can_run_as_nobody EXECUTABLE: whether this is root with setpriv and nobody
# can run EXECUTABLE (each folder above it must let others through).
can_run_as_nobody() {
  [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
    setpriv --reuid=65534 --regid=65534 --clear-groups "$1" --version >/dev/null 2>&1
}

# as_nobody COMMAND...: runs COMMAND as nobody.
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
