#!/usr/bin/env bash
# Installs what is missing, then configures and builds the Linux tree.
#   scripts/build-linux.sh [build-dir] [targets...]      (default build dir: build)
# ORIN_SOURCE_DIR configures from another path to this repository (the test
# run's stable link, scripts/cache.sh); ccache compiles when installed;
# ORIN_WARNINGS_AS_ERRORS=ON makes every compiler warning an error (CI).
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/install-deps.sh"
source "$repo_root/scripts/cache.sh"
orin_install_missing "${orin_linux_packages[@]}"

build_dir=${1:-$repo_root/build}
shift || true
# Unity batches and line-table debug info: about a quarter of the compile
# time of one file per compiler run with full debug info, which is what a
# clean clone pays on every CI run. Backtraces still name file and line.
# shellcheck disable=SC2046
cmake -S "${ORIN_SOURCE_DIR:-$repo_root}" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${ORIN_BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DORIN_WARNINGS_AS_ERRORS=${ORIN_WARNINGS_AS_ERRORS:-OFF} $(orin_compiler_launcher_args)
cmake --build "$build_dir" ${1:+--target "$@"}
