#!/usr/bin/env bash
# Builds Vistrel's Debian package, vistrel_<version>_<architecture>.deb, in build-package/ and
# prints its path. Its library dependencies are those the build linked, found by dpkg-shlibdeps.
# usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=build-package
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVISTREL_WERROR=ON \
  -DVISTREL_BUILD_TESTS=OFF -DVISTREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
rm -f "$dir"/vistrel_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/vistrel_*.deb
