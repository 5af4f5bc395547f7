#!/usr/bin/env bash
# The fuzz targets (tests/fuzz) built as libFuzzer programs with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, each run on its corpus
# (every seed and every input that once found a fault, replayed first) and
# then fuzzed for a few seconds. A crash, a sanitizer report, a leak, an
# input slower than 10 s or over 2 GB fails its target; the input is left
# under the build folder (fuzz-artifacts/) to be added to the corpus once
# fixed. New inputs the fuzzer finds are not kept: scripts/fuzz.sh runs
# long and keeps them.
#   scripts/fuzz-leg.sh [build-dir] [seconds]    (default: build-fuzz, 10 s)
# Built in unity batches at -O1 with line tables: the build is the cost, and
# the targets link only the media readers, the option parsers and the
# plugin's code. The last line counts the targets: "N passed, M failed".
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/install-deps.sh"
source "$repo_root/scripts/cache.sh"
orin_install_missing "${orin_linux_packages[@]}" "${orin_clang_packages[@]}"

build_dir=${1:-$repo_root/build-fuzz}
seconds=${2:-10}
source_dir=${ORIN_SOURCE_DIR:-$repo_root}
start=$SECONDS
# shellcheck disable=SC2046
CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_UNITY_BUILD=ON \
  -DORIN_FUZZ=ON -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DCMAKE_C_FLAGS="-O1 -gline-tables-only" \
  $(orin_compiler_launcher_args)
cmake --build "$build_dir" --target orin_fuzz_targets
echo "== fuzz targets build: $((SECONDS - start))s"

source "$repo_root/scripts/fuzz-env.sh"
artifacts=$build_dir/fuzz-artifacts
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0
for target in $(orin_fuzz_target_names "$source_dir"); do
    mkdir -p "$scratch/$target"
    status=0
    # New inputs go to the first folder, a scratch one; the corpus is read.
    orin_run_fuzzer "$build_dir" "$target" "$seconds" "$artifacts" "$scratch/$target" "$source_dir/tests/fuzz/$target" \
        >"$scratch/$target.log" 2>&1 || status=$?
    echo "fuzz_$target: $(orin_fuzz_summary "$scratch/$target.log")"
    if ((status == 0)); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: fuzz_$target (exit $status); the input is in $artifacts"
        grep -v '^#[0-9]' "$scratch/$target.log" | tail -n 60 | sed 's/^/    /'
    fi
done
echo "$passed passed, $failed failed"
((failed == 0))
