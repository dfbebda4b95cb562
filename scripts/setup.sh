#!/usr/bin/env bash
# Installs what Zelquorn needs to build, run and test on Debian 12.
set -euo pipefail
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    ca-certificates cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libsqlcipher-dev \
    libx11-dev xvfb xauth fonts-dejavu-core >/dev/null
