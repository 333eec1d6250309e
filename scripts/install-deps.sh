#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the system need.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config git
  # packaging: hardening flags, library dependencies, the packages' check
  dpkg-dev lintian
  # libraries
  libasio-dev libtomcrypt-dev libsystemd-dev libhidapi-dev libudev-dev libcurl4-openssl-dev
  # the desktop manager (its tests run on Qt's offscreen platform, without a display server)
  qt6-base-dev
  # tests: GoogleTest, and the real peers the end-to-end tests talk to
  libgtest-dev libgmock-dev python3 python3-aiosmtpd dante-server tinyproxy dbus-daemon
  # the clients of Network UPS Tools that the NUT server's tests run: upsc, upscmd, upsmon, PyNUT
  nut-client python3-nut
  # the polkit rule's test evaluates it as polkitd does, in JavaScript
  nodejs
  # fuzzers
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
