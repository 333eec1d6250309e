#!/bin/sh
# Builds the Debian packages of the build tree $2 with cpack $1 into $2/test-packages, for the
# tests that look into them. Exit 77 (skipped) where dpkg-deb is missing or the tree does not
# install under /usr, as a Debian package must.
set -e
command -v dpkg-deb > /dev/null || exit 77
if ! grep -qx 'CMAKE_INSTALL_PREFIX:PATH=/usr' "$2/CMakeCache.txt"; then
    echo "the build tree is not configured with -DCMAKE_INSTALL_PREFIX=/usr" >&2
    exit 77
fi
rm -rf "$2/test-packages"
exec "$1" --config "$2/CPackConfig.cmake" -B "$2/test-packages"
