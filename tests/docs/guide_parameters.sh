#!/usr/bin/env bash
# The guide's parameter tables against the plugin's own parameter list
# (orin-render --list-params): every parameter has a row that starts with
# its display name, its range ("0 to 2", or the option labels) and its
# default, as the module registers them.
#   tests/docs/guide_parameters.sh <orin-render> <guide.md>
set -uo pipefail
render=${1:?usage: guide_parameters.sh <orin-render> <guide.md>}
guide=${2:?usage: guide_parameters.sh <orin-render> <guide.md>}

listing=$("$render" --list-params) || { echo "orin-render --list-params failed"; exit 1; }
standard='^ *[0-9]+  ([^ ]+)( "([^"]*)")? \(STANDARD \[([^,]+), ([^]]+)\], default (.*)\)$'
option='^ *[0-9]+  ([^ ]+)( "([^"]*)")? \(OPTION: (.*), default (.*)\)$'
checked=0
failures=0
while IFS= read -r line; do
    if [[ $line =~ $standard ]]; then
        row="| ${BASH_REMATCH[3]:-${BASH_REMATCH[1]}} | ${BASH_REMATCH[4]} to ${BASH_REMATCH[5]} | ${BASH_REMATCH[6]} |"
    elif [[ $line =~ $option ]]; then
        labels=${BASH_REMATCH[4]}
        row="| ${BASH_REMATCH[3]:-${BASH_REMATCH[1]}} | ${labels//|/, } | ${BASH_REMATCH[5]} |"
    elif [[ $line =~ ^\ *[0-9]+\  ]]; then
        echo "FAILED: a parameter line this check cannot read: '$line'"
        failures=$((failures + 1))
        continue
    else
        continue  # the plugin's name line
    fi
    checked=$((checked + 1))
    if ! grep -qF -- "$row" "$guide"; then
        echo "FAILED: no row in the guide starting '$row'"
        failures=$((failures + 1))
    fi
done <<<"$listing"
((checked > 0)) || { echo "FAILED: no parameters listed"; exit 1; }
echo "$checked parameters, $failures not in the guide as registered"
((failures == 0))
