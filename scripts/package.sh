#!/usr/bin/env bash
# Builds the Debian packages "quorvane" (the service, qvctl, qvupssim) and "quorvane-manager"
# (the desktop manager) with Debian's hardening flags, puts them in the current directory (or
# in --output DIR) and prints their paths.
set -euo pipefail

output="$PWD"
if [ "${1:-}" = "--output" ] && [ -n "${2:-}" ]; then
  output="$(cd "$2" && pwd)"
elif [ $# -gt 0 ]; then
  echo "usage: scripts/package.sh [--output DIR]" >&2
  exit 2
fi

cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
build=build-package
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQV_BUILD_TESTS=OFF "${launcher[@]}" >&2
cmake --build "$build" -j"$(nproc)" >&2
cpack --config "$build/CPackConfig.cmake" -B "$build/packages" >&2
for deb in "$build"/packages/*.deb; do
  cp "$deb" "$output/"
  echo "$output/$(basename "$deb")"
done
