#!/usr/bin/env bash
# Installs the Debian packages the Linux build, the tools and the tests need,
# when any is missing. Sourced by the other scripts; safe to run on its own.
set -euo pipefail

orin_linux_packages=(
    cmake ninja-build g++ pkg-config
    libglew-dev libegl-dev libgl-dev libopengl-dev libgl1-mesa-dri libegl-mesa0
    libpng-dev googletest libgtest-dev libgmock-dev glslang-tools
    # orin-render's footage: JPEG, and video in and out through FFmpeg's
    # libraries (Debian's build has the libx264, prores_ks and ffv1 encoders)
    libjpeg62-turbo-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev zlib1g-dev
)

orin_install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    ((${#missing[@]} == 0)) && return 0
    echo "installing: ${missing[*]}"
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -q update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -q install -y \
        --no-install-recommends "${missing[@]}"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    orin_install_missing "${orin_linux_packages[@]}"
fi
