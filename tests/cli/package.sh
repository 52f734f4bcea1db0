#!/usr/bin/env bash
# The Debian package: built by CPack from the build folder into a temporary
# folder, then checked with dpkg-deb: its control fields, the dependencies that
# dpkg-shlibdeps found, its files, and the executable unpacked from it. The
# package is never installed here.
# Exits 77 (skipped) without cpack, dpkg-deb or dpkg-shlibdeps (dpkg-dev).
set -u
tagwell="$1"
build=$(cd "$(dirname "$tagwell")" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
work=$(mktemp -d)
work=$(realpath "$work")
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" TAGWELL_STATE_DIR="$work/state"
unset LD_LIBRARY_PATH LD_PRELOAD
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb="$work/out/tagwell_1.0.510_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no $deb"; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tagwell ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0.510 ] || fail "Version: $(field Version)"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
grep -qE '^.+ <[^ ]+@[^ ]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
grep -qi 'ID3 tags' <<<"$(field Description)" || fail "Description: $(field Description)"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || fail "no long description"
# Dependencies computed from the libraries the executable and library link.
depends=$(field Depends)
for lib in libc6 libstdc++6 libicu libzip libcurl libpugixml zlib1g libfmt; do
  pattern=$(sed 's/[+.]/\\&/g' <<<"$lib")
  grep -qE "(^|, )$pattern[^,]* \\(>= " <<<"$depends" || fail "Depends lacks a versioned $lib: $depends"
done
grep -q 'tagwell' <<<"$depends" && fail "the package depends on itself: $depends"
dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I"
# A private library needs no ldconfig: no maintainer scripts, which would also
# keep the package's record after dpkg -r until a purge.
grep -qE '^ +[0-9]+ bytes, +[0-9]+ lines +\*? *(preinst|postinst|prerm|postrm) ' "$work/info" &&
  fail "maintainer scripts in the package: $(cat "$work/info")"

# Files: the install layout below /usr, owned by root, nothing elsewhere.
dpkg-deb -c "$deb" >"$work/contents" || fail "dpkg-deb -c"
files=$(awk '$1 !~ /^d/ { print $6 }' "$work/contents" | LC_ALL=C sort)
grep -qE '^\./usr/lib/([a-z0-9_]+-[a-z0-9_]+-[a-z0-9_]+/)?tagwell/libtagwell\.so$' <<<"$files" ||
  fail "package lacks the library"
for f in ./usr/bin/tagwell ./usr/share/man/man1/tagwell.1.gz \
  ./usr/share/bash-completion/completions/tagwell ./usr/share/zsh/vendor-completions/_tagwell \
  ./usr/share/tagwell/tagwell-help/index.htm ./usr/share/tagwell/tagwell-help/FILES/mnRead.htm; do
  grep -qxF "$f" <<<"$files" || fail "package lacks $f"
done
grep -vE '^\./usr/(bin/tagwell|lib/([^/]+/)?tagwell/libtagwell\.so|share/(man/man1/tagwell\.1\.gz|bash-completion/completions/tagwell|zsh/vendor-completions/_tagwell|tagwell/tagwell-help/.+))$' \
  <<<"$files" && fail "files outside the layout"
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$work/contents" || fail "files not owned by root"
grep -E '^-' "$work/contents" | grep -vE '^-rw[x-]r-[x-]r-[x-] ' && fail "files with odd permissions"

# The unpacked tree works as installed: the stripped executable loads its own
# library and finds the help bundle.
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
for elf in usr/bin/tagwell $(cd "$work/root" && find usr/lib -name libtagwell.so); do
  readelf -S "$work/root/$elf" | grep -qE '\.symtab|\.debug_info' && fail "$elf not stripped"
done
[ "$("$work/root/usr/bin/tagwell" --version)" = "tagwell 1.0.510" ] || fail "unpacked --version"
"$work/root/usr/bin/tagwell" about | grep -qxF "Install folder: $work/root/usr/share/tagwell/" ||
  fail "unpacked about: $("$work/root/usr/bin/tagwell" about 2>&1)"
"$work/root/usr/bin/tagwell" help mnWrite >/dev/null 2>&1 || fail "unpacked help"
zcat "$work/root/usr/share/man/man1/tagwell.1.gz" | cmp -s - "$(dirname "$0")/../../doc/tagwell.1" ||
  fail "packed manual page differs from doc/tagwell.1"
echo "ok"
