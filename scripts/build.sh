#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh [run|test]   run: build/ (optimised), test: build-test/ (sanitizers on)
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)
case "$flavour" in
  run)  dir=build;      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF) ;;
  # The test build installs under /usr like the packages, which its tests build and look into.
  test) dir=build-test; flags=(-DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_WERROR=ON
                              -DCMAKE_INSTALL_PREFIX=/usr) ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
