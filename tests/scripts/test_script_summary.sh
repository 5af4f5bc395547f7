#!/usr/bin/env bash
# scripts/test.sh against stand-in legs: whichever leg fails, the others
# still run, the last line counts every check, and the exit status is
# non-zero. The stand-ins (in a temporary copy of the scripts folder) make a
# tiny CTest suite of `true` and `false` tests, a soak that passes or fails,
# a Windows leg that prints its count or dies without one, a package leg
# that counts a failed zip check when the Windows leg has not passed, a fuzz
# leg that counts a failed target, and a clang (ThreadSanitizer) leg that
# prints its count or dies without one.
#   tests/scripts/test_script_summary.sh <repository>
set -uo pipefail
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$repo/scripts/test.sh" "$repo/scripts/cache.sh" "$work/scripts/"

# A CTest suite of two tests in $1, the second failing when $2 is "fail".
cat >"$work/scripts/fake-suite.sh" <<'SCRIPT'
mkdir -p "$1"
second=true
[[ $2 == fail ]] && second=false
printf 'add_test(first true)\nadd_test(second %s)\n' "$second" >"$1/CTestTestfile.cmake"
SCRIPT
cat >"$work/scripts/build-linux.sh" <<'SCRIPT'
[[ $FAKE_FAIL == linux-build ]] && { echo "compile error"; exit 2; }
bash "$(dirname "$0")/fake-suite.sh" "$1" "$([[ $FAKE_FAIL == linux-test ]] && echo fail)"
mkdir -p "$1/tools"
printf '#!/bin/sh\necho "soak: 20000 calls"\n[ "$FAKE_FAIL" != soak ]\n' >"$1/tools/orin-soak"
chmod +x "$1/tools/orin-soak"
SCRIPT
cat >"$work/scripts/windows-leg.sh" <<'SCRIPT'
[[ $FAKE_FAIL == windows ]] && { echo "wine: cannot start"; exit 3; }
printf '3 passed, 0 failed\r\n'
SCRIPT
cat >"$work/scripts/package-leg.sh" <<'SCRIPT'
if [[ $FAKE_FAIL == package || $2 == - ]]; then
    printf '1 passed, 1 failed\n'
    exit 1
fi
printf '2 passed, 0 failed\n'
SCRIPT
cat >"$work/scripts/sanitize-leg.sh" <<'SCRIPT'
bash "$(dirname "$0")/fake-suite.sh" "$1" "$([[ $FAKE_FAIL == sanitize ]] && echo fail)"
cd "$1" && ctest
SCRIPT
cat >"$work/scripts/fuzz-leg.sh" <<'SCRIPT'
if [[ $FAKE_FAIL == fuzz ]]; then
    printf '1 passed, 1 failed\n'
    exit 1
fi
printf '2 passed, 0 failed\n'
SCRIPT
cat >"$work/scripts/clang-leg.sh" <<'SCRIPT'
[[ $FAKE_FAIL == clang ]] && { echo "error: unknown type name"; exit 1; }
printf '2 passed, 0 failed\n'
SCRIPT

chmod +x "$work/scripts/"*.sh

failures=0
# failing leg (none) | the closing line
while IFS='|' read -r leg closing; do
    output=$(FAKE_FAIL=$leg ORIN_CACHE_DIR="$work/cache" bash "$work/scripts/test.sh" 2>&1)
    status=$?
    last=$(tail -n 1 <<<"$output")
    problem=
    if [[ $last != "$closing" ]]; then
        problem="last line '$last', expected '$closing'"
    elif [[ -z $leg && $status -ne 0 ]]; then
        problem="exit $status with every leg passing"
    elif [[ -n $leg && $status -eq 0 ]]; then
        problem="exit 0 with a failing leg"
    elif ! grep -q '^Sanitizer leg: ' <<<"$output" || ! grep -q '^Package leg: ' <<<"$output" ||
        ! grep -q '^Fuzz leg: ' <<<"$output" || ! grep -q '^Clang without unity, ThreadSanitizer: ' <<<"$output"; then
        problem="the legs after the failing one did not all run"
    fi
    if [[ -n $problem ]]; then
        echo "FAILED (${leg:-nothing fails}): $problem"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok (${leg:-nothing fails}): $last, exit $status"
    fi
done <<'CASES'
|all: 14 passed, 0 failed
linux-test|all: 13 passed, 1 failed
linux-build|all: 9 passed, 3 failed
windows|all: 10 passed, 2 failed
package|all: 13 passed, 1 failed
sanitize|all: 13 passed, 1 failed
fuzz|all: 13 passed, 1 failed
clang|all: 12 passed, 1 failed
soak|all: 13 passed, 1 failed
CASES
exit $((failures != 0))
