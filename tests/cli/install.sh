#!/usr/bin/env bash
# The installed layout end to end: `cmake --install` of the build folder into a
# temporary DESTDIR with prefix /usr. The installed executable must load the
# installed library (not the build folder's), find the help bundle under
# share/tagwell, and read a folder of MP3 files made by lame (skipped without it).
set -u
tagwell="$1"
build=$(cd "$(dirname "$tagwell")" && pwd)
work=$(mktemp -d)
work=$(realpath "$work")
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" TAGWELL_STATE_DIR="$work/state"
unset LD_LIBRARY_PATH LD_PRELOAD
# A recording stand-in for xdg-open, first on PATH, so nothing real opens.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<'EOF'
#!/bin/sh
printf '%s\n' "$*" >>"$XDG_OPEN_LOG"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" XDG_OPEN_LOG="$work/opened.log"
fail() { echo "FAIL: $*"; exit 1; }
root="$work/root"

DESTDIR="$root" cmake --install "$build" --prefix /usr --component tagwell >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }

# The library's folder of its own: below the multiarch folder, or lib/tagwell.
library=$(cd "$root" && find usr -name libtagwell.so)
libdir=$(dirname "$library")
grep -qxE 'usr/lib/([a-z0-9_]+-[a-z0-9_]+-[a-z0-9_]+/)?tagwell' <<<"$libdir" || fail "library installed as $library"

# Exactly the files of the layout, nothing else.
expected="usr/bin/tagwell
$library
usr/share/bash-completion/completions/tagwell
usr/share/man/man1/tagwell.1.gz
usr/share/zsh/vendor-completions/_tagwell"
help_source=$(cd "$(dirname "$0")/../../help" && pwd)
while IFS= read -r page; do
  expected+=$'\n'"usr/share/tagwell/tagwell-help/${page#"$help_source"/}"
done < <(find "$help_source" -type f)
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
[ "$actual" = "$expected" ] || { diff <(echo "$expected") <(echo "$actual"); fail "installed files differ from the layout"; }
[ -x "$root/usr/bin/tagwell" ] || fail "installed tagwell not executable"
gzip -t "$root/usr/share/man/man1/tagwell.1.gz" || fail "manual page not gzipped"

# The executable's RUNPATH leads to the installed library, never to the build folder.
runpath=$(readelf -d "$root/usr/bin/tagwell" | grep -E 'RUNPATH|RPATH')
grep -qF "[\$ORIGIN/../${libdir#usr/}]" <<<"$runpath" || fail "installed RUNPATH: $runpath"
grep -qF "$build" <<<"$runpath" && fail "installed RUNPATH names the build folder: $runpath"
resolved=$(ldd "$root/usr/bin/tagwell" | awk '$1 == "libtagwell.so" { print $3 }')
[ -n "$resolved" ] || fail "ldd finds no libtagwell.so"
[ "$(realpath "$resolved")" = "$root/$library" ] ||
  fail "installed tagwell resolves libtagwell.so to $resolved"
# The dynamic loader agrees at run time.
LD_DEBUG=libs "$root/usr/bin/tagwell" --version 2>"$work/ld.log" >/dev/null
grep -E 'calling init: .*libtagwell\.so' "$work/ld.log" | grep -vqF "$root/usr/bin/../${library#usr/}" &&
  fail "the loader initialised another libtagwell.so: $(grep 'calling init: .*libtagwell' "$work/ld.log")"
grep -qE 'calling init: .*libtagwell\.so' "$work/ld.log" || fail "LD_DEBUG shows no libtagwell.so"

installed="$root/usr/bin/tagwell"
[ "$("$installed" --version)" = "tagwell 1.0.510" ] || fail "installed --version: $("$installed" --version 2>&1)"

# Help comes from the installed bundle.
"$installed" help >"$work/help.out" 2>"$work/help.err" || { cat "$work/help.err"; fail "installed help"; }
[ "$(head -n 1 "$work/help.out")" = "$root/usr/share/tagwell/tagwell-help/FILES/Introduction.htm" ] ||
  fail "help page path: $(head -n 1 "$work/help.out")"
[ "$(wc -l <"$work/help.out")" -gt 3 ] || fail "help printed no page text"
"$installed" help mnRead | head -n 1 | grep -qxF "$root/usr/share/tagwell/tagwell-help/FILES/mnRead.htm" ||
  fail "help mnRead"

# About names the installed data folder; from the build folder it names the build folder.
"$installed" about >"$work/about.out" 2>&1 || fail "installed about"
grep -qxF "Install folder: $root/usr/share/tagwell/" "$work/about.out" || { cat "$work/about.out"; fail "installed about: install folder"; }
grep -qxF "Help:           $root/usr/share/tagwell/tagwell-help/FILES/mnAbout.htm" "$work/about.out" ||
  { cat "$work/about.out"; fail "installed about: help page"; }
"$tagwell" about | grep -qxF "Install folder: $build/" || fail "build-folder about no longer names the build folder"

# A Read of a small folder with the installed executable, and its list read back
# by the installed executable's playlist command.
if command -v lame >/dev/null; then
  mkdir -p "$work/music/disc 2"
  n=0
  for song in "one" "two" "disc 2/three"; do
    n=$((n + 1))
    head -c 44100 /dev/zero | lame --silent -r -s 44.1 --bitwidth 16 -m m -b 64 \
      --add-id3v2 --tt "Song $n" --ta "Band" --tn "$n" - "$work/music/$song.mp3" || fail "lame"
  done
  (cd "$work" && "$installed" read music -o list.xlsx) 2>"$work/read.err" || { cat "$work/read.err"; fail "installed read"; }
  (cd "$work" && "$installed" playlist list.xlsx --all --format m3u8 -o list.m3u8 --no-open) 2>"$work/pl.err" ||
    { cat "$work/pl.err"; fail "installed playlist of the read list"; }
  for song in "one" "two" "disc 2/three"; do
    grep -qF "music/$song.mp3" "$work/list.m3u8" || { cat "$work/list.m3u8"; fail "$song missing from the read list"; }
  done
  grep -qF 'Song 3' "$work/list.m3u8" || fail "titles missing from the read list"
else
  echo "lame missing: the Read of the installed executable skipped"
fi

# Without its bundle the installed executable reports the configuration error:
# it looked for help in the installed tree, not beside the build.
rm -r "$root/usr/share/tagwell/tagwell-help"
"$installed" help >/dev/null 2>&1
[ $? -eq 3 ] || fail "installed help without its bundle did not report the configuration error"
# The opener is started and not waited for: its note is awaited, 5 s at most.
tries=0
while [ ! -s "$work/opened.log" ] && [ "$tries" -lt 50 ]; do sleep 0.1; tries=$((tries + 1)); done
grep -qxF "$root/$libdir/" "$work/opened.log" 2>/dev/null ||
  fail "the configuration error opened $(cat "$work/opened.log" 2>/dev/null) instead of the library's folder"
echo "ok"
