#!/usr/bin/env bash
# Runs every test: builds the Linux tree and runs its test suite (the long
# soak among it), then the Windows leg (the DLL cross-built with mingw-w64,
# loaded by a Windows host under wine), then the Linux suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Installs what is missing
# first. Fails if any leg fails, and ends with one line counting every check
# that ran.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORIN_BUILD_DIR:-$repo_root/build}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

start=$SECONDS
"$repo_root/scripts/build-linux.sh" "$build_dir"
(cd "$build_dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300) | tee "$logs/ctest.log"
linux_seconds=$((SECONDS - start))

start=$SECONDS
"$repo_root/scripts/windows-leg.sh" "${ORIN_WIN_BUILD_DIR:-$repo_root/build-win}" | tee "$logs/windows.log"
windows_seconds=$((SECONDS - start))

start=$SECONDS
"$repo_root/scripts/sanitize-leg.sh" "${ORIN_SANITIZE_BUILD_DIR:-$repo_root/build-sanitize}" | tee "$logs/sanitize.log"
sanitize_seconds=$((SECONDS - start))

# ctest: "100% tests passed, 0 tests failed out of 270"; the Windows checks:
# "22 passed, 0 failed" per program.
ctest_counts() {  # total and failed of one ctest log
  echo "$(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\).*/\1/p' "$1")" \
       "$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of.*/\1/p' "$1")"
}
read -r total failed < <(ctest_counts "$logs/ctest.log")
read -r sanitize_total sanitize_failed < <(ctest_counts "$logs/sanitize.log")
read -r windows_passed windows_failed < <(tr -d '\r' < "$logs/windows.log" | awk '/^[0-9]+ passed, [0-9]+ failed$/ { p += $1; f += $3 } END { print p + 0, f + 0 }')
echo "Linux build and tests: ${linux_seconds}s; Windows leg: ${windows_seconds}s; sanitizer leg: ${sanitize_seconds}s"
# The long soak's summary (ctest keeps every test's output in LastTest.log).
awk '/Test: orin_soak_long/ { inside = 1 } inside && /^orin-soak: frames/ { print; exit } inside && /<end of output>/ { exit }' \
  "$build_dir/Testing/Temporary/LastTest.log" || true
echo "all: $(( ${total:-0} - ${failed:-0} + windows_passed + ${sanitize_total:-0} - ${sanitize_failed:-0} )) passed, $(( ${failed:-0} + windows_failed + ${sanitize_failed:-0} )) failed"
