#!/usr/bin/env bash
# The version the guide documents and the changelog's sections, against the
# project's one version (CMakeLists.txt): the guide names it; CHANGELOG.md
# has a section for it (the Debian package's changelog is made from the
# released sections and must start with the package's version); the
# sections run newest first; each is split into Added, Changed, Fixed (or
# Removed) and says something.
#   tests/docs/release_notes.sh <repository> <version>
set -uo pipefail
repo=${1:?usage: release_notes.sh <repository> <version>}
version=${2:?usage: release_notes.sh <repository> <version>}
source "$repo/scripts/checks.sh"
changelog=$repo/CHANGELOG.md

check "the guide names the version it documents" 1 \
    "$(grep -c "^This guide is for Orin Petalfall $version," "$repo/docs/guide.md")"

# "## 1.0.0 (2026-12-14)" -> 1.0.0; "## Unreleased" is not a release.
released=$(sed -n 's/^## \([0-9][0-9.]*\) ([0-9]\{4\}-[0-9][0-9]-[0-9][0-9])$/\1/p' "$changelog")
check "CHANGELOG.md: the newest released section is this version" "$version" "$(head -n 1 <<<"$released")"
check "CHANGELOG.md: released sections newest first" "$(sort -t. -k1,1nr -k2,2nr -k3,3nr <<<"$released" | xargs)" \
    "$(xargs <<<"$released")"
check "CHANGELOG.md: every version section is a release with its date, or Unreleased at the top" "" \
    "$(grep '^## ' "$changelog" | grep -vE '^## ([0-9]+\.[0-9]+\.[0-9]+ \([0-9]{4}-[0-9]{2}-[0-9]{2}\)|Unreleased)$' | paste -sd ';')"
check "CHANGELOG.md: Unreleased, if there, comes first" "" \
    "$(grep '^## ' "$changelog" | sed -n '2,$p' | grep -x '## Unreleased')"
check "CHANGELOG.md: kinds of change are Added, Changed, Fixed or Removed" "" \
    "$(grep '^### ' "$changelog" | grep -vxE '### (Added|Changed|Fixed|Removed)' | paste -sd ';')"
# Every section and every kind holds at least one item.
empty=$(awk '/^##+ / { if (heading != "" && items == 0) print heading; heading = $0; items = 0; next }
             /^- / { items++ }
             END { if (heading != "" && items == 0) print heading }' "$changelog" |
        grep -v '^## [^#]' | paste -sd ';')
check "CHANGELOG.md: no kind of change without an item" "" "$empty"
checks_summary
