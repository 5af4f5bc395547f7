#!/usr/bin/env bash
# Installs what is missing, then configures and builds the Linux tree.
#   scripts/build-linux.sh [build-dir] [targets...]      (default build dir: build)
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/linux-deps.sh"
orin_install_missing "${orin_linux_packages[@]}"

build_dir=${1:-$repo_root/build}
shift || true
# Unity batches and line-table debug info: about a quarter of the compile
# time of one file per compiler run with full debug info, which is what a
# clean clone pays on every CI run. Backtraces still name file and line.
cmake -S "$repo_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${ORIN_BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
cmake --build "$build_dir" ${1:+--target "$@"}
