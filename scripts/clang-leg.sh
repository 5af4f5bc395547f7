#!/usr/bin/env bash
# The tree built once more, as a distribution or a new contributor builds
# it: without unity batches, with Debian's clang instead of GCC, every
# header compiled on its own (ORIN_CHECK_HEADERS), and no warning allowed.
# A source or header that leans on what a unity batch happened to include
# before it fails here. Nothing is run: building everything is the check.
# Compiled without optimisation or debug information, which is what makes
# it cheap; ccache keeps a second run incremental.
#   scripts/clang-leg.sh [build-dir]          (default: build-clang)
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/install-deps.sh"
source "$repo_root/scripts/cache.sh"
orin_install_missing "${orin_linux_packages[@]}" "${orin_clang_packages[@]}"

build_dir=${1:-$repo_root/build-clang}
start=$SECONDS
# shellcheck disable=SC2046
CC=clang CXX=clang++ cmake -S "${ORIN_SOURCE_DIR:-$repo_root}" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_UNITY_BUILD=OFF -DORIN_CHECK_HEADERS=ON -DORIN_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_CXX_FLAGS="-O0 -g0" -DCMAKE_C_FLAGS="-O0 -g0" $(orin_compiler_launcher_args)
cmake --build "$build_dir"
echo "== clang build without unity: $((SECONDS - start))s"
