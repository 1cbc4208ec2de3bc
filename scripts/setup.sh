#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Quick and silent when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libqt6gui6
    qt6-svg-dev libqt6svg6
    libgtest-dev libgmock-dev
    libsimpleini-dev
    libcmark-gfm-dev libcmark-gfm-extensions-dev
    socat lrzsz
    clang libclang-rt-14-dev
    fonts-dejavu-core fontconfig
    qt6-svg-dev desktop-file-utils appstream file
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
