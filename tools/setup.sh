#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (only what is missing), then configures
# and builds into the given folder. Usage: tools/setup.sh <build-dir> <build-type> [cmake options]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$here/build}"
build_type="${2:-RelWithDebInfo}"

packages=(
    cmake ninja-build g++ pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    ffmpeg
    xvfb xauth xdotool x11-utils x11-xserver-utils trayer imagemagick xcompmgr
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Run this as root (or install them with sudo apt-get install ${missing[*]})." >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${@:3}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
