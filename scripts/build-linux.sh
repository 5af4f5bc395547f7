#!/usr/bin/env bash
# Installs what is missing, then configures and builds the Linux tree.
#   scripts/build-linux.sh [build-dir] [targets...]      (default build dir: build)
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/linux-deps.sh"
orin_install_missing "${orin_linux_packages[@]}"

build_dir=${1:-$repo_root/build}
shift || true
cmake -S "$repo_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${ORIN_BUILD_TYPE:-RelWithDebInfo}
cmake --build "$build_dir" ${1:+--target "$@"}
