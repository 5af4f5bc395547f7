#!/usr/bin/env bash
# Runs every test: builds the Linux tree and runs its test suite, then the
# Windows leg (the DLL cross-built with mingw-w64, loaded by a Windows host
# under wine). Installs what is missing first. Fails if either leg fails.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORIN_BUILD_DIR:-$repo_root/build}

start=$SECONDS
"$repo_root/scripts/build-linux.sh" "$build_dir"
(cd "$build_dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
linux_seconds=$((SECONDS - start))

start=$SECONDS
"$repo_root/scripts/windows-leg.sh" "${ORIN_WIN_BUILD_DIR:-$repo_root/build-win}"
windows_seconds=$((SECONDS - start))

echo "Linux build and tests: ${linux_seconds}s; Windows leg: ${windows_seconds}s"
