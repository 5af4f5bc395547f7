#!/usr/bin/env bash
# Runs every test: builds the Linux tree and runs its test suite, then the
# Windows leg (the DLL cross-built with mingw-w64, loaded by a Windows host
# under wine), then the Linux suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer; a 20,000-call soak of the module runs beside
# all three. Installs what is missing first. Fails if any leg fails, and ends
# with one line counting every check that ran.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORIN_BUILD_DIR:-$repo_root/build}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

start=$SECONDS
"$repo_root/scripts/build-linux.sh" "$build_dir"

# The long soak: 20,000 calls, 99 % of them on strips whose fields have
# their least height, about 20 ms a call. It keeps one core (llvmpipe
# rasterizes on the calling thread) from here until the end, beside the
# suite, the Windows leg and the sanitizer leg.
soak_start=$SECONDS
LP_NUM_THREADS=0 "$build_dir/tools/orin-soak" --frames 20000 --seed 20261214 --wide 0.99 --progress 5000 \
  >"$logs/soak.log" 2>&1 &
soak_pid=$!
trap 'kill "$soak_pid" 2>/dev/null || true; rm -rf "$logs"' EXIT

(cd "$build_dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300) | tee "$logs/ctest.log"
linux_seconds=$((SECONDS - start))

start=$SECONDS
"$repo_root/scripts/windows-leg.sh" "${ORIN_WIN_BUILD_DIR:-$repo_root/build-win}" | tee "$logs/windows.log"
windows_seconds=$((SECONDS - start))

start=$SECONDS
"$repo_root/scripts/sanitize-leg.sh" "${ORIN_SANITIZE_BUILD_DIR:-$repo_root/build-sanitize}" | tee "$logs/sanitize.log"
sanitize_seconds=$((SECONDS - start))

soak_status=0
wait "$soak_pid" || soak_status=$?
soak_seconds=$((SECONDS - soak_start))
cat "$logs/soak.log"

# ctest: "100% tests passed, 0 tests failed out of 270"; the Windows checks:
# "22 passed, 0 failed" per program.
ctest_counts() {  # total and failed of one ctest log
  echo "$(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\).*/\1/p' "$1")" \
       "$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of.*/\1/p' "$1")"
}
read -r total failed < <(ctest_counts "$logs/ctest.log")
read -r sanitize_total sanitize_failed < <(ctest_counts "$logs/sanitize.log")
read -r windows_passed windows_failed < <(tr -d '\r' < "$logs/windows.log" | awk '/^[0-9]+ passed, [0-9]+ failed$/ { p += $1; f += $3 } END { print p + 0, f + 0 }')
echo "Linux build and tests: ${linux_seconds}s; Windows leg: ${windows_seconds}s; sanitizer leg: ${sanitize_seconds}s; long soak (beside them): ${soak_seconds}s"
soak_failed=$((soak_status != 0))
tail -n 1 "$logs/soak.log"
echo "all: $(( ${total:-0} - ${failed:-0} + windows_passed + ${sanitize_total:-0} - ${sanitize_failed:-0} + 1 - soak_failed )) passed, $(( ${failed:-0} + windows_failed + ${sanitize_failed:-0} + soak_failed )) failed"
exit "$soak_status"
