#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need.
# Idempotent: packages already present are skipped, and the package lists are
# refreshed only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  zlib1g-dev libicu-dev libzip-dev libpugixml-dev libcurl4-openssl-dev
  libfmt-dev libcli11-dev libxxhash-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3-mutagen python3-openpyxl
  # Independent encoders, taggers and readers for the interoperability tests,
  # TagLib for the reading benchmark, strace for the system-call check.
  lame eyed3 id3v2 ffmpeg libtag1-dev strace
  # LibreOffice Calc, driven over UNO, edits lists as a user does in the write tests.
  libreoffice-calc-nogui python3-uno
  # The office SDK (UNO headers, cppumaker, unoidl-write) for the Calc extension.
  libreoffice-dev
  # The .xlsx writing benchmark's peer.
  libxlsxwriter-dev
  # One more independent tagger for the round-trip corpus.
  kid3-cli
  # clang with its libFuzzer and sanitizer runtimes for the fuzz targets (built by .ci/run).
  clang libclang-rt-14-dev
  # The Debian package (dpkg-shlibdeps computes its dependencies), the manual
  # page's checks (groff, man) and the zsh completion's syntax check.
  dpkg-dev groff-base man-db zsh
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
