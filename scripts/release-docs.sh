#!/usr/bin/env bash
# The documents the release packages carry, made from docs/guide.md and
# CHANGELOG.md with pandoc (scripts/package.sh for the zip, the build's
# orin_release_docs target for the Debian package):
#
#   scripts/release-docs.sh guide-html <out.html>
#       the guide as one self-contained HTML file, every picture embedded
#   scripts/release-docs.sh guide-text <out.txt>
#       the guide as plain text with Windows line ends (the zip's
#       README.txt): no pictures, web links followed by their address
#   scripts/release-docs.sh changelog-text <out.txt>
#       CHANGELOG.md as plain text with Windows line ends
#   scripts/release-docs.sh debian-changelog <out.gz> <maintainer>
#       the released versions of CHANGELOG.md in Debian's changelog format,
#       newest first, compressed as Debian wants it (gzip -9n); the
#       "Unreleased" section is not a release and is left out
#
# The same sources give the same bytes.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
guide=$repo_root/docs/guide.md
changelog=$repo_root/CHANGELOG.md

usage() { awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}" >&2; exit 2; }
(($# >= 2)) || usage
what=$1
out=$2

# Pandoc's Markdown: it reads the guide as GitHub shows it, and its pipe
# tables keep the widths their rule lines give, so a wide table wraps in the
# text version.
markdown=markdown-smart

# Written beside the output first, then renamed: a failed run leaves no file
# under the final name.
partial=$out.partial-$$
trap 'rm -f "$partial"' EXIT

as_windows_text() { sed 's/$/\r/'; }
need_pandoc() {
    command -v pandoc >/dev/null ||
        { echo "release-docs.sh: pandoc is missing (scripts/install-deps.sh lists it)" >&2; exit 1; }
}

case $what in
    guide-html)
        need_pandoc
        pandoc --from "$markdown" --to html5 --standalone --self-contained \
            --resource-path "$repo_root/docs" --metadata pagetitle="Orin Petalfall: the guide" \
            --output "$partial" "$guide"
        ;;
    guide-text)
        need_pandoc
        pandoc --from "$markdown" --to plain --columns 74 --lua-filter "$repo_root/scripts/pandoc/plain-text.lua" \
            "$guide" | as_windows_text >"$partial"
        ;;
    changelog-text)
        need_pandoc
        pandoc --from "$markdown" --to plain --columns 74 --lua-filter "$repo_root/scripts/pandoc/plain-text.lua" \
            "$changelog" | as_windows_text >"$partial"
        ;;
    debian-changelog)
        maintainer=${3:?debian-changelog needs the maintainer, "Name <address>"}
        # A version section "## 1.0.0 (2026-12-14)", kinds "### Added",
        # items "- text" with their indented continuation lines.
        awk -v maintainer="$maintainer" '
            function flush_item() {
                if (item == "") return
                gsub(/`|\*\*/, "", item)
                print wrapped("  * " kind ": ", "    ", item)
                item = ""
            }
            function close_entry() {
                flush_item()
                if (!open) return
                print ""
                print " -- " maintainer "  " stamp
                open = 0
                entries++
            }
            # Words after a first-line prefix, the rest of the lines after
            # another, at most 78 characters a line.
            function wrapped(first, rest, text,    words, n, i, out, line, filled) {
                n = split(text, words, / +/)
                line = first
                filled = 0
                out = ""
                for (i = 1; i <= n; i++) {
                    if (words[i] == "") continue
                    if (filled && length(line) + 1 + length(words[i]) > 78) {
                        out = out line "\n"
                        line = rest
                        filled = 0
                    }
                    line = filled ? line " " words[i] : line words[i]
                    filled = 1
                }
                return out line
            }
            /^## / {
                close_entry()
                released = match($0, /^## [0-9]+\.[0-9]+\.[0-9]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)
                if (!released) next
                version = $2
                date = $3
                gsub(/[()]/, "", date)
                command = "LC_ALL=C date -u -R -d " date
                command | getline stamp
                close(command)
                if (entries) print ""
                print "orin-petalfall (" version ") stable; urgency=medium"
                print ""
                open = 1
                next
            }
            !open { next }
            /^### / { flush_item(); kind = substr($0, 5); next }
            /^- / { flush_item(); item = substr($0, 3); next }
            /^  +[^ ]/ && item != "" { line = $0; sub(/^ +/, "", line); item = item " " line; next }
            /^$/ { flush_item(); next }
            END { close_entry() }
        ' "$changelog" | gzip -9n >"$partial"
        ;;
    *) usage ;;
esac
mv -f "$partial" "$out"
