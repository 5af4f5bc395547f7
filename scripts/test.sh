#!/usr/bin/env bash
# Runs every test: builds the Linux tree and runs its test suite, then the
# Windows leg (the DLL cross-built with mingw-w64, loaded by a Windows host
# under wine), then the package leg (both release packages made from those
# two trees and checked, the Debian package installed, run and purged), then
# the Linux suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets built with libFuzzer,
# each replaying its corpus and fuzzing for seconds, then the tree built
# once more with clang and without unity batches (every header on its own,
# no warning allowed) and with ThreadSanitizer, running the threaded code's
# tests and the tools; a long soak of the module runs beside them all.
# Installs what is missing first.
#
# Build trees, the compiler cache, the wine prefix and GLEW's source are
# kept under ${XDG_CACHE_HOME:-$HOME/.cache}/orin (ORIN_CACHE_DIR; see
# scripts/cache.sh), so a second run on the same machine builds
# incrementally. ORIN_BUILD_DIR, ORIN_WIN_BUILD_DIR, ORIN_SANITIZE_BUILD_DIR,
# ORIN_FUZZ_BUILD_DIR and ORIN_CLANG_BUILD_DIR name other build trees;
# ORIN_SOAK_FRAMES the soak's length (default 12000 calls).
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
windows_dir=${ORIN_WIN_BUILD_DIR:-$orin_cache_dir/build-win}
logs=$(mktemp -d)
soak_pid=
trap '[[ -n $soak_pid ]] && kill "$soak_pid" 2>/dev/null; rm -rf "$logs"' EXIT

# The legs in the order they ran, and what each gave.
legs=()
declare -A leg_title leg_counting leg_status leg_seconds

# Runs a command with its output shown and appended to a leg's log; the
# command's own exit status is the function's.
logged() {  # leg command...
    local leg=$1
    shift
    "$@" 2>&1 | tee -a "$logs/$leg.log"
    return "${PIPESTATUS[0]}"
}

# Records a finished leg. Its checks are counted from its log by kind:
#   ctest  the ctest summary line ("97% tests passed, 3 tests failed out of 100")
#   lines  every "N passed, M failed" line, added up (one per program)
#   last   the last "N passed, M failed" line
#   one    the leg is one check: it passed or it failed
leg_done() {  # leg title counting status seconds
    legs+=("$1")
    leg_title[$1]=$2
    leg_counting[$1]=$3
    leg_status[$1]=$4
    leg_seconds[$1]=$5
}

# Runs a whole leg: a command whose exit status is the leg's.
run_leg() {  # leg title counting command...
    local leg=$1 title=$2 counting=$3 start=$SECONDS status=0
    shift 3
    logged "$leg" "$@" || status=$?
    leg_done "$leg" "$title" "$counting" "$status" $((SECONDS - start))
}

# Passed and failed checks of a leg's log, as "passed failed".
leg_counts() {  # leg
    local log=$logs/$1.log
    case ${leg_counting[$1]} in
        ctest)
            local total failed
            total=$(sed -n 's/.*tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\).*/\1/p' "$log" 2>/dev/null | tail -n 1)
            failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of.*/\1/p' "$log" 2>/dev/null | tail -n 1)
            echo "$((${total:-0} - ${failed:-0})) ${failed:-0}"
            ;;
        lines)
            tr -d '\r' <"$log" | awk '/^[0-9]+ passed, [0-9]+ failed$/ { p += $1; f += $3 } END { print p + 0, f + 0 }'
            ;;
        last)
            tr -d '\r' <"$log" | awk '/^[0-9]+ passed, [0-9]+ failed$/ { p = $1; f = $3 } END { print p + 0, f + 0 }'
            ;;
        one)
            if ((${leg_status[$1]} == 0)); then echo "1 0"; else echo "0 1"; fi
            ;;
    esac
}

# The Linux leg: the soak tool and the plugin first, so that the long soak
# starts before the rest of the tree builds. Built with warnings as errors:
# the tree builds without a warning from GCC at the project's flags.
start=$SECONDS
linux_status=0
export ORIN_WARNINGS_AS_ERRORS=ON
logged linux "$repo_root/scripts/build-linux.sh" "$build_dir" orin-soak Orin_Petalfall || linux_status=$?

# The long soak: ORIN_SOAK_FRAMES calls, 99 % of them on strips whose
# fields have their least height, about 20 ms a call. It keeps one core
# (llvmpipe rasterizes on the calling thread) from here until the end,
# beside the build, the suite and the other legs, and is sized to end with
# them on a cold cache.
soak_start=$SECONDS
if ((linux_status == 0)); then
    LP_NUM_THREADS=0 "$build_dir/tools/orin-soak" --frames "${ORIN_SOAK_FRAMES:-12000}" --seed 20261214 --wide 0.99 \
        --progress 3000 >"$logs/soak.log" 2>&1 &
    soak_pid=$!
    logged linux "$repo_root/scripts/build-linux.sh" "$build_dir" || linux_status=$?
fi
linux_built=$((linux_status == 0))
if ((linux_status == 0)); then
    (cd "$build_dir" && logged linux ctest --output-on-failure -j "$(nproc)" --timeout 300) || linux_status=$?
else
    echo "the Linux build failed: its suite does not run" | tee -a "$logs/linux.log"
    [[ -n $soak_pid ]] || echo "the Linux build failed: the long soak does not run" >"$logs/soak.log"
fi
unset ORIN_WARNINGS_AS_ERRORS
leg_done linux "Linux build and tests" ctest "$linux_status" $((SECONDS - start))

run_leg windows "Windows leg" lines "$repo_root/scripts/windows-leg.sh" "$windows_dir"

# The packages are made from the trees the two legs above built: the Linux
# tree (built, whatever its tests said) and the Windows DLL only when its
# leg passed.
if ((linux_built)); then
    windows_tree=$windows_dir
    ((${leg_status[windows]} == 0)) || windows_tree=-
    run_leg package "Package leg" last "$repo_root/scripts/package-leg.sh" "$build_dir" "$windows_tree"
else
    echo "the Linux build failed: the package leg does not run" | tee "$logs/package.log"
    leg_done package "Package leg" last 1 0
fi

run_leg sanitize "Sanitizer leg" ctest \
    "$repo_root/scripts/sanitize-leg.sh" "${ORIN_SANITIZE_BUILD_DIR:-$orin_cache_dir/build-sanitize}"

run_leg fuzz "Fuzz leg" last \
    "$repo_root/scripts/fuzz-leg.sh" "${ORIN_FUZZ_BUILD_DIR:-$orin_cache_dir/build-fuzz}"

run_leg clang "Clang without unity, ThreadSanitizer" last \
    "$repo_root/scripts/clang-leg.sh" "${ORIN_CLANG_BUILD_DIR:-$orin_cache_dir/build-clang}"

soak_status=1
if [[ -n $soak_pid ]]; then
    soak_status=0
    wait "$soak_pid" || soak_status=$?
    soak_pid=
fi
cat "$logs/soak.log"
leg_done soak "Long soak (beside them)" one "$soak_status" $((SECONDS - soak_start))

passed=0
failed=0
ok=true
for leg in "${legs[@]}"; do
    read -r leg_passed leg_failed < <(leg_counts "$leg")
    # A leg that failed but counted no failed check failed outside its checks.
    if ((${leg_status[$leg]} != 0 && leg_failed == 0)); then leg_failed=1; fi
    ((${leg_status[$leg]} == 0)) || ok=false
    passed=$((passed + leg_passed))
    failed=$((failed + leg_failed))
    verdict=passed
    ((${leg_status[$leg]} != 0)) && verdict="FAILED (exit ${leg_status[$leg]})"
    echo "${leg_title[$leg]}: $verdict, ${leg_seconds[$leg]}s"
done
tail -n 1 "$logs/soak.log"
echo "all: $passed passed, $failed failed"
$ok && ((failed == 0))
