#!/usr/bin/env bash
# scripts/release-docs.sh debian-changelog on a small CHANGELOG.md: the
# released sections in Debian's format, newest first, the Unreleased section
# left out, items wrapped under 80 columns with their continuation lines,
# Markdown marks gone, the right weekday in each date, and gzip output that
# is the same bytes every time (no name, no time stamp).
#   tests/scripts/release_docs_changelog.sh <repository>
set -uo pipefail
repo=${1:?usage: release_docs_changelog.sh <repository>}
source "$repo/scripts/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The script reads the CHANGELOG.md of the repository it sits in.
mkdir -p "$work/repo/scripts"
cp "$repo/scripts/release-docs.sh" "$work/repo/scripts/"
cat >"$work/repo/CHANGELOG.md" <<'MD'
# Changelog

What changed.

## Unreleased

### Added

- Work not released yet.

## 1.2.0 (2027-03-01)

### Added

- A long item that runs well past the width of one line of a Debian changelog, with `code` and **bold** in it,
  continued on an indented line.

### Fixed

- A short fix.

## 1.1.0 (2027-01-15)

### Changed

- Something else.
MD
maintainer='Someone <someone@example.org>'
make() { bash "$work/repo/scripts/release-docs.sh" debian-changelog "$1" "$maintainer"; }

if make "$work/one.gz" && make "$work/two.gz"; then
    pass "release-docs.sh debian-changelog runs"
else
    fail "release-docs.sh debian-changelog runs"
fi
text=$(zcat "$work/one.gz" 2>/dev/null)

check "entries, newest first, Unreleased left out" \
    "orin-petalfall (1.2.0) stable; urgency=medium|orin-petalfall (1.1.0) stable; urgency=medium" \
    "$(grep '^orin-petalfall' <<<"$text" | paste -sd '|')"
check "trailers with the maintainer and the right weekday" \
    " -- $maintainer  Mon, 01 Mar 2027 00:00:00 +0000| -- $maintainer  Fri, 15 Jan 2027 00:00:00 +0000" \
    "$(grep '^ -- ' <<<"$text" | paste -sd '|')"
check "the unreleased work is not in it" 0 "$(grep -c 'not released' <<<"$text")"
check "no line of 80 characters or more" "" "$(awk 'length >= 80' <<<"$text")"
check "an item with its kind, its continuation joined, Markdown marks gone" 1 \
    "$(tr '\n' ' ' <<<"$text" | tr -s ' ' | grep -c '\* Added: A long item .* with code and bold in it, continued on an indented line\.')"
check "every item of a release is there" "3" "$(grep -c '^  \* ' <<<"$text")"
if cmp -s "$work/one.gz" "$work/two.gz"; then pass "the same bytes twice"; else fail "the same bytes twice"; fi
# gzip's header: flags byte 3 without a file name, time stamp bytes 4-7 zero.
check "gzip header without name or time" "00 00000000" \
    "$(od -An -tx1 -j3 -N5 "$work/one.gz" | tr -d ' \n' | sed 's/^\(..\)/\1 /')"
checks_summary
