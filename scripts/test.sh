#!/usr/bin/env bash
# Runs every test: builds the Linux tree and runs its test suite, then the
# Windows leg (the DLL cross-built with mingw-w64, loaded by a Windows host
# under wine), then the package leg (both release packages made from those
# two trees and checked, the Debian package installed, run and purged), then
# the Linux suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer; a 20,000-call soak of the module runs beside
# them all. Installs what is missing first.
#
# Build trees, the compiler cache, the wine prefix and GLEW's source are
# kept under ${XDG_CACHE_HOME:-$HOME/.cache}/orin (ORIN_CACHE_DIR; see
# scripts/cache.sh), so a second run on the same machine builds
# incrementally. ORIN_BUILD_DIR, ORIN_WIN_BUILD_DIR and
# ORIN_SANITIZE_BUILD_DIR name other build trees.
#
# A failing leg does not stop the others: every leg runs, the last line
# counts every check that ran ("all: N passed, M failed"), and the exit
# status is non-zero when anything failed. A leg that fails without a count
# of its own (a build error, a crash) counts as one failed check.
set -uo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/cache.sh"
orin_use_cache "$repo_root"
build_dir=${ORIN_BUILD_DIR:-$orin_cache_dir/build-linux}
logs=$(mktemp -d)
soak_pid=
trap '[[ -n $soak_pid ]] && kill "$soak_pid" 2>/dev/null; rm -rf "$logs"' EXIT

# Runs a leg with its output shown and kept in a log; the leg's own exit
# status is the function's.
run_leg() {  # log-file command...
    local log=$1
    shift
    "$@" 2>&1 | tee "$log"
    return "${PIPESTATUS[0]}"
}

start=$SECONDS
linux_status=0
# The soak tool and the plugin first, so that the long soak starts before
# the rest of the tree builds.
run_leg "$logs/linux-build.log" "$repo_root/scripts/build-linux.sh" "$build_dir" orin-soak Orin_Petalfall ||
    linux_status=$?

# The long soak: 20,000 calls, 99 % of them on strips whose fields have
# their least height, about 20 ms a call. It keeps one core (llvmpipe
# rasterizes on the calling thread) from here until the end, beside the
# build, the suite, the Windows leg and the sanitizer leg.
soak_start=$SECONDS
if ((linux_status == 0)); then
    LP_NUM_THREADS=0 "$build_dir/tools/orin-soak" --frames 20000 --seed 20261214 --wide 0.99 --progress 5000 \
      >"$logs/soak.log" 2>&1 &
    soak_pid=$!
    run_leg "$logs/linux-build.log" "$repo_root/scripts/build-linux.sh" "$build_dir" || linux_status=$?
fi
linux_built=$((linux_status == 0))
if ((linux_status == 0)); then
    (cd "$build_dir" && run_leg "$logs/ctest.log" ctest --output-on-failure -j "$(nproc)" --timeout 300) ||
        linux_status=$?
else
    echo "the Linux build failed: its suite does not run" | tee "$logs/ctest-skipped.log"
    [[ -n $soak_pid ]] || echo "the Linux build failed: the long soak does not run" >"$logs/soak.log"
fi
linux_seconds=$((SECONDS - start))

start=$SECONDS
windows_status=0
run_leg "$logs/windows.log" "$repo_root/scripts/windows-leg.sh" "${ORIN_WIN_BUILD_DIR:-$orin_cache_dir/build-win}" ||
    windows_status=$?
windows_seconds=$((SECONDS - start))

# The packages are made from the trees the two legs above built: the Linux
# tree (built, whatever its tests said) and the Windows DLL only when its
# leg passed.
start=$SECONDS
package_status=0
if ((linux_built)); then
    windows_tree=${ORIN_WIN_BUILD_DIR:-$orin_cache_dir/build-win}
    ((windows_status == 0)) || windows_tree=-
    run_leg "$logs/package.log" "$repo_root/scripts/package-leg.sh" "$build_dir" "$windows_tree" ||
        package_status=$?
else
    echo "the Linux build failed: the package leg does not run" | tee "$logs/package.log"
    package_status=1
fi
package_seconds=$((SECONDS - start))

start=$SECONDS
sanitize_status=0
run_leg "$logs/sanitize.log" "$repo_root/scripts/sanitize-leg.sh" "${ORIN_SANITIZE_BUILD_DIR:-$orin_cache_dir/build-sanitize}" ||
    sanitize_status=$?
sanitize_seconds=$((SECONDS - start))

soak_status=1
if [[ -n $soak_pid ]]; then
    soak_status=0
    wait "$soak_pid" || soak_status=$?
    soak_pid=
fi
soak_seconds=$((SECONDS - soak_start))
cat "$logs/soak.log"

# Passed and failed checks of a ctest log, from its summary line
# ("97% tests passed, 3 tests failed out of 100"); none without one.
ctest_counts() {
    local total failed
    total=$(sed -n 's/.*tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\).*/\1/p' "$1" 2>/dev/null | tail -n 1)
    failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of.*/\1/p' "$1" 2>/dev/null | tail -n 1)
    echo "$((${total:-0} - ${failed:-0})) ${failed:-0}"
}
# The Windows checks: one "22 passed, 0 failed" line per program.
windows_counts() {
    tr -d '\r' <"$1" | awk '/^[0-9]+ passed, [0-9]+ failed$/ { p += $1; f += $3 } END { print p + 0, f + 0 }'
}
# The package leg's checks: its last "7 passed, 1 failed" line.
package_counts() {
    tr -d '\r' <"$1" | awk '/^[0-9]+ passed, [0-9]+ failed$/ { p = $1; f = $3 } END { print p + 0, f + 0 }'
}
# A leg that failed but counted no failed check failed outside its checks.
leg_failures() {  # status failed-count
    if (($1 != 0 && $2 == 0)); then echo 1; else echo "$2"; fi
}

read -r linux_passed linux_failed < <(ctest_counts "$logs/ctest.log")
read -r windows_passed windows_failed < <(windows_counts "$logs/windows.log")
read -r package_passed package_failed < <(package_counts "$logs/package.log")
read -r sanitize_passed sanitize_failed < <(ctest_counts "$logs/sanitize.log")
linux_failed=$(leg_failures "$linux_status" "$linux_failed")
windows_failed=$(leg_failures "$windows_status" "$windows_failed")
package_failed=$(leg_failures "$package_status" "$package_failed")
sanitize_failed=$(leg_failures "$sanitize_status" "$sanitize_failed")
soak_passed=$((soak_status == 0))
soak_failed=$((soak_status != 0))

leg_line() {  # name status seconds
    local verdict=passed
    (($2 != 0)) && verdict="FAILED (exit $2)"
    echo "$1: $verdict, $3s"
}
leg_line "Linux build and tests" "$linux_status" "$linux_seconds"
leg_line "Windows leg" "$windows_status" "$windows_seconds"
leg_line "Package leg" "$package_status" "$package_seconds"
leg_line "Sanitizer leg" "$sanitize_status" "$sanitize_seconds"
leg_line "Long soak (beside them)" "$soak_status" "$soak_seconds"
tail -n 1 "$logs/soak.log"
passed=$((linux_passed + windows_passed + package_passed + sanitize_passed + soak_passed))
failed=$((linux_failed + windows_failed + package_failed + sanitize_failed + soak_failed))
echo "all: $passed passed, $failed failed"
((failed == 0 && linux_status == 0 && windows_status == 0 && package_status == 0 && sanitize_status == 0 &&
    soak_status == 0))
