# Counted checks for the shell legs and check scripts: each check prints
# "  ok    <what>" or "  FAIL  <what>: <why>", and checks_summary prints the
# "N passed, M failed" line that scripts/test.sh adds up. Sourced.
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "  ok    $1"; }
fail() { failed=$((failed + 1)); echo "  FAIL  $1${2:+: $2}"; }
check() {  # check <description> <expected> <actual>
    if [[ "$2" == "$3" ]]; then pass "$1"; else fail "$1" "expected '$2', got '$3'"; fi
}
# Prints the count line; its status is 0 only when no check failed.
checks_summary() {
    echo "$passed passed, $failed failed"
    ((failed == 0))
}
