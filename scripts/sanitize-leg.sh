#!/usr/bin/env bash
# The Linux suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (plugin modules included): any report fails.
#   scripts/sanitize-leg.sh [build-dir]          (default: build-sanitize)
# The short soak runs here; the long one runs only beside the plain leg.
# Left out: the frame-cost tests, which replace operator new to count
# allocations (the address sanitizer must own it), and the tests whose work
# is all in shaders (tests/CMakeLists.txt and the filter below name them).
# Built at -O1 with line tables only, in unity batches: quick to compile,
# and the reports still name file and line.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/linux-deps.sh"
orin_install_missing "${orin_linux_packages[@]}"

build_dir=${1:-$repo_root/build-sanitize}
start=$SECONDS
cmake -S "$repo_root" -B "$build_dir" -G Ninja -DORIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"
cmake --build "$build_dir"
echo "== sanitizer build: $((SECONDS - start))s"

# Mesa's driver keeps some allocations for the life of the process; they
# are not ours. Loaded up front it stays loaded (a driver unloaded at exit
# leaves them without a name to suppress them by); the sanitizer runtime
# must come first.
driver=$(find /usr/lib -name swrast_dri.so -print -quit)
export LD_PRELOAD="$(gcc -print-file-name=libasan.so)${driver:+ $driver}"
export LSAN_OPTIONS="suppressions=$repo_root/scripts/lsan-suppressions.txt:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
start=$SECONDS
# Also left out here: the suites that check what shaders compute (recorded
# frames, field passes, the effect's picture, its recovery from bad input);
# their C++ runs in the others.
shader_suites='^(diagnostics\.)?Renders/|^PetalfallRenderTest\.|^BadFrames/NonFiniteInputTest\.|^(BodyPhysics|MotionField|MaskPass|MaskStabilisation|InputStabilisation|RevealHistory|DebrisLayer)GpuTest\.'
(cd "$build_dir" && ctest --output-on-failure -j "$(nproc)" --timeout 600 -E "$shader_suites")
echo "== sanitizer tests: $((SECONDS - start))s"
