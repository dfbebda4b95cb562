#!/usr/bin/env bash
# Installs what Zelquorn needs to build, run and test on Debian 12. Only missing packages are
# installed, so once everything is there a run needs neither root nor the network.
set -euo pipefail
packages=(ca-certificates cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libsqlcipher-dev
    libx11-dev xvfb fonts-dejavu-core)
missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ "${#missing[@]}" -gt 0 ] || exit 0
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
