#!/usr/bin/env bash
# Installs everything a fresh Debian machine lacks to build, test, benchmark
# and fuzz the project. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  zlib1g-dev libspeex-dev
  default-jdk-headless
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev llvm
  espeak-ng sox
)
# Extra package lists of other areas (cross builds, ...) live beside this
# script as setup-*.list, one package a line.
here=$(cd "$(dirname "$0")" && pwd)
for list in "$here"/setup-*.list; do
  [ -e "$list" ] || continue
  while read -r p; do [[ -z "$p" || "$p" == \#* ]] || packages+=("$p"); done <"$list"
done

# The browser tests' drivers come from npm: Debian's, unless the machine
# already has a Node.js with its own npm (installing Debian's over it would
# replace that Node.js).
command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  # Foreign architectures a package list names (pkg:arch) must be known to dpkg.
  for p in "${missing[@]}"; do
    case "$p" in *:*) arch=${p##*:}
      dpkg --print-foreign-architectures | grep -qx "$arch" || $SUDO dpkg --add-architecture "$arch" ;;
    esac
  done
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# What the packages bring in, once they are in place (npm, curl):
# the browser tests' drivers from npm, as their lock file pins them (with the
# machine's Node.js); again only when the lock file changed.
web_tests=$here/../tests/web/browser
if command -v npm >/dev/null && [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
  (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error)
fi
# The open data the tests and the demo read (CC-CEDICT), fetched and checked
# once; the script does nothing when it is there.
bash "$here/../sample/fetch_cedict.sh"
