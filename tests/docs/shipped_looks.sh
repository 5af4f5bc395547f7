#!/usr/bin/env bash
# The looks shipped in looks/: each loads into the plugin (orin-render
# --look renders a frame with it), and each value it sets is in the guide's
# recipe table of the same name, so what the guide shows is what the look
# loads.
#   tests/docs/shipped_looks.sh <orin-render> <repository>
set -uo pipefail
render=${1:?usage: shipped_looks.sh <orin-render> <repository>}
repo=${2:?usage: shipped_looks.sh <orin-render> <repository>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
looks=0
for look in "$repo"/looks/*.txt; do
    looks=$((looks + 1))
    name=$(basename "$look")
    if ! "$render" --look "$look" --demo luma --size 32x18 --frames 1 --quiet --out "$work/$name" >"$work/log" 2>&1
    then
        echo "FAILED: $name does not load: $(cat "$work/log")"
        failures=$((failures + 1))
    fi
    if ! grep -qF "looks/$name" "$repo/docs/guide.md"; then
        echo "FAILED: the guide does not name looks/$name"
        failures=$((failures + 1))
    fi
    # "Name = value  # comment" -> "| Name | value |"
    setting='^[[:space:]]*([^=]*[^=[:space:]])[[:space:]]*=[[:space:]]*(.*[^[:space:]])[[:space:]]*$'
    while IFS= read -r line; do
        line=${line%%#*}
        [[ $line =~ $setting ]] || continue
        row="| ${BASH_REMATCH[1]} | ${BASH_REMATCH[2]} |"
        if ! grep -qF -- "$row" "$repo/docs/guide.md"; then
            echo "FAILED: $name sets '${BASH_REMATCH[1]} = ${BASH_REMATCH[2]}', the guide has no row '$row'"
            failures=$((failures + 1))
        fi
    done <"$look"
done
((looks == 3)) || { echo "FAILED: $looks looks in looks/, the guide names 3"; failures=$((failures + 1)); }
echo "$looks looks, $failures failures"
((failures == 0))
