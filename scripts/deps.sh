#!/usr/bin/env bash
# Installs every Debian package the build, the programs, the tests and the
# benchmarks need. Does nothing when all of them are already present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev ccache
  # libraries
  qt6-base-dev qt6-qpa-plugins libqt6dbus6 libqt6printsupport6
  zlib1g-dev libjpeg-dev libsqlite3-dev libmspack-dev libarchive-dev
  # opened while running (by these file names) when a cabinet or a RAR archive is read
  libmspack0 libarchive13
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # bus, display and test helpers
  dbus dbus-daemon dbus-bin xvfb xauth xdotool python3 python3-dbus python3-gi python3-dateutil sqlite3 crudini
  libglib2.0-bin poppler-utils
  iproute2 util-linux procps file binutils time
  # data the build makes default files from
  iso-codes
  # archive peers
  zip unzip gzip pigz ncompress tar lhasa jlha-utils arj arc nomarch unar
  7zip libarchive-tools cabextract gcab sharutils
  # the LZX yardstick of bench/lzx_bench.py
  wimtools
  # program files with version resources, and their reader as oracle
  binutils-mingw-w64-x86-64 python3-pefile
  # network peers
  python3-dnslib dnsmasq-base python3-pyftpdlib vsftpd curl lftp
  # desktop opener for documents and web pages
  xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
