#!/usr/bin/env bash
# The one install helper: the Debian packages each part of the project needs,
# and orin_install_missing, which installs those that are missing (as root,
# or through sudo), non-interactively. Sourced by the other scripts, it
# leaves their shell options as they were (orin_install_missing returns
# non-zero when it cannot install); run on its own it installs what the
# Linux build, the tools and the tests need.

orin_linux_packages=(
    cmake ninja-build g++ pkg-config ccache
    libglew-dev libegl-dev libgl-dev libopengl-dev libgl1-mesa-dri libegl-mesa0
    libpng-dev googletest libgtest-dev libgmock-dev glslang-tools
    # orin-render's footage: JPEG, and video in and out through FFmpeg's
    # libraries (Debian's build has the libx264, prores_ks and ffv1 encoders)
    libjpeg62-turbo-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev zlib1g-dev
    # orin-live: its window and GL context (SDL2), the parameter panel (Dear
    # ImGui with its SDL2 and OpenGL3 back-ends), cameras (FFmpeg's device
    # layer), OSC remote control (liblo); its tests run it on a virtual X
    # display and send it keys
    libsdl2-dev libimgui-dev libavdevice-dev liblo-dev xvfb xauth xdotool libglx-mesa0
    # the docs tests compare the tiles of the guide's pictures (ImageMagick)
    imagemagick
)

# The Windows leg: mingw-w64 for the DLL, wine under a virtual X display to
# run it, dpkg-dev for `apt-get source glew`. The X and GL libraries are the
# ones wine's X11 driver loads to give WGL contexts through Mesa; they are
# only recommended by wine, and recommends are not installed.
orin_windows_packages=(
    cmake ninja-build ccache dpkg-dev xz-utils
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    wine wine64 xvfb xauth
    libgl1 libglx-mesa0 libgl1-mesa-dri
    libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3 libxinerama1 libxcomposite1 libxxf86vm1
)

# The build without unity batches (scripts/clang-leg.sh) compiles with
# Debian's clang.
orin_clang_packages=(clang)

# The gallery of the guide (scripts/gallery.sh): montage lays the contact
# sheets out, with DejaVu for their labels.
orin_gallery_packages=(imagemagick fonts-dejavu-core)

# Packaging (scripts/package.sh): CPack's DEB generator finds dependencies
# with dpkg-shlibdeps (dpkg-dev); help2man writes the man pages; pandoc
# turns the guide and the changelog into HTML and plain text
# (scripts/release-docs.sh); zip makes the Windows archive, unzip lists it
# in the checks.
orin_package_packages=(dpkg-dev help2man pandoc zip unzip)

# The package leg's checks (scripts/package-leg.sh): lintian, Debian's
# package checker, on the .deb.
orin_package_check_packages=(lintian)

orin_apt_options=(-o DPkg::Lock::Timeout=300 -o Acquire::Retries=3 -q)

# Runs a command as root: directly when we are, else through sudo.
orin_as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "need root for: $*" >&2
        return 1
    fi
}

# apt-get update once per process, before the first install.
orin_apt_updated=false
orin_apt_update() {
    $orin_apt_updated && return 0
    orin_as_root env DEBIAN_FRONTEND=noninteractive apt-get "${orin_apt_options[@]}" update
    orin_apt_updated=true
}

orin_install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    ((${#missing[@]} == 0)) && return 0
    echo "installing: ${missing[*]}"
    orin_apt_update
    orin_as_root env DEBIAN_FRONTEND=noninteractive apt-get "${orin_apt_options[@]}" install -y \
        --no-install-recommends "${missing[@]}"
}

# Source entries mirroring the machine's Debian binary entries, so
# `apt-get source` reaches the same archive and suites.
orin_enable_debian_sources() {  # a source package that shows when they are there
    if apt-cache showsrc "$1" 2>/dev/null | grep -q "^Package: $1"; then
        return
    fi
    local deb822=/etc/apt/sources.list.d/debian.sources
    local added=/etc/apt/sources.list.d/orin-debian-src
    if [[ -f $deb822 ]]; then
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb/ && /URIs:[^\n]*debian/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
            "$deb822" | orin_as_root tee "$added.sources" >/dev/null
    else
        grep -hE '^deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            sed 's/^deb[[:space:]]/deb-src /' | orin_as_root tee "$added.list" >/dev/null
    fi
    orin_as_root env DEBIAN_FRONTEND=noninteractive apt-get "${orin_apt_options[@]}" update
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    set -euo pipefail
    orin_install_missing "${orin_linux_packages[@]}"
fi
