#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: asks dpkg what is missing and installs only that, with one
# `apt-get update` when something is.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ gcc pkg-config clang libclang-rt-14-dev ccache clang-format mold
  qt6-base-dev qt6-base-dev-tools libgl-dev libsqlite3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # independent checkers used by the tests and benchmarks
  grep binutils-mingw-w64-x86-64 icoutils python3 python3-pefile llvm-14
  fp-compiler poppler-utils fonts-wine binutils file procps time
  # setfacl/getfacl, mkfs.ext3 and mount for the save tests' ACLs and small file systems
  acl e2fsprogs mount
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
