#!/usr/bin/env bash
# Builds the release packages into dist/:
#   Orin_Petalfall-<version>-windows-x64.zip  the plugin DLL, README.txt (the
#       guide as plain text, Windows line endings), LICENSE.txt, SHA256SUMS
#   orin-petalfall_<version>_amd64.deb        the Linux tools, the plugin
#       module, man pages, the guide and the licence (CPack's DEB generator)
# The version is the project's (CMakeLists.txt).
#
#   scripts/package.sh [options]
#     --out DIR            where the packages go (default: dist)
#     --linux-build DIR    the Linux build tree (default: build)
#     --windows-build DIR  the Windows build folder of scripts/windows-leg.sh
#                          (default: build-win)
#     --windows-tested     the Windows leg has just built and passed in that
#                          folder: package its DLL without running the leg
#                          again (CI). Without it the leg runs first, so the
#                          DLL packaged is always one that passed its checks.
#     --only deb|zip       make one of the two
#
# Either way the DLL packaged is the one in the Windows build tree, and only
# when that tree is up to date with the sources (else the leg's checks were
# made on other bytes).
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/install-deps.sh"

out_dir=$repo_root/dist
linux_build=$repo_root/build
windows_build=$repo_root/build-win
windows_tested=false
only=
while (($#)); do
    case $1 in
        --out) out_dir=${2:?}; shift 2 ;;
        --linux-build) linux_build=${2:?}; shift 2 ;;
        --windows-build) windows_build=${2:?}; shift 2 ;;
        --windows-tested) windows_tested=true; shift ;;
        --only) only=${2:?}; shift 2 ;;
        -h | --help) sed -n '2,22p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "package.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
[[ -z $only || $only == deb || $only == zip ]] || { echo "package.sh: --only takes deb or zip" >&2; exit 2; }
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
orin_install_missing "${orin_package_packages[@]}"

# The zip's files are dated by the last commit, so zips made twice from one
# commit and DLL hold the same bytes.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$repo_root" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The guide as plain text for Windows: headings underlined, links as their
# text (web links with the address after them), pictures left out (the zip
# has none), commands without their fences, no Markdown marks, each table
# row as its first cell (with range and default for the parameters) over
# its text, indented and wrapped; CRLF line ends.
guide_as_text() {
    awk '
        # Words of text, indented by 4, in lines of at most 78 characters.
        function wrapped(text,    words, n, i, out, width) {
            n = split(text, words, / +/)
            out = "    "; width = 4
            for (i = 1; i <= n; i++) {
                if (width > 4 && width + 1 + length(words[i]) > 78) { out = out "\n    "; width = 4 }
                else if (width > 4) { out = out " "; width++ }
                out = out words[i]; width += length(words[i])
            }
            return out
        }
        /^!\[/ { next }        # a picture on a line of its own
        /^ *```/ { next }     # the fences around commands
        /^\|/ {                # a table row; the header and the rule go
            if ($0 ~ /^\|[-| ]+\|$/ || header_next) { header_next = 0; next }
            row = $0; gsub(/`|\*\*/, "", row)
            n = split(row, cells, / *\| */)  # cells[1] and cells[n] are empty
            if (n == 6) print cells[2] ": " cells[3] "; default " cells[4]
            else print cells[2]
            print wrapped(cells[n - 1])
            next
        }
        { header_next = 0 }
        /^$/ { header_next = 1 }  # a table starts with its header row
        {
            line = $0
            while (match(line, /\[[^]]*\]\([^)]*\)/)) {
                link = substr(line, RSTART, RLENGTH)
                text = link; sub(/\]\(.*/, "", text); sub(/^\[/, "", text)
                target = link; sub(/^.*\]\(/, "", target); sub(/\)$/, "", target)
                if (target ~ /^https?:/) text = text " (" target ")"
                line = substr(line, 1, RSTART - 1) text substr(line, RSTART + RLENGTH)
            }
            gsub(/`/, "", line)
            gsub(/\*\*/, "", line)
            if (line ~ /^#+ /) {
                level = index(line, " ") - 1
                sub(/^#+ /, "", line)
                underline = line
                gsub(/./, level == 1 ? "=" : "-", underline)
                print line; print underline
                next
            }
            print line
        }' "$1" | cat -s | sed 's/$/\r/'
}

make_zip() {
    local paths=$windows_build/cmake/tests/windows/leg-paths.txt
    if ! $windows_tested; then
        "$repo_root/scripts/windows-leg.sh" "$windows_build"
    fi
    [[ -f $paths ]] || { echo "package.sh: no Windows build in $windows_build (run scripts/windows-leg.sh)" >&2; return 1; }
    local dll version
    dll=$(sed -n 's/^dll=//p' "$paths")
    version=$(sed -n 's/^version=//p' "$paths")
    [[ -f $dll && -n $version ]] || { echo "package.sh: $paths names no built DLL or no version" >&2; return 1; }
    # Up to date: building the DLL again would do nothing.
    if ! ninja -C "$windows_build/cmake" -n Orin_Petalfall | grep -q '^ninja: no work to do'; then
        echo "package.sh: the DLL in $windows_build is older than the sources: run scripts/windows-leg.sh first" >&2
        return 1
    fi

    local name=Orin_Petalfall-$version-windows-x64
    local stage=$work/$name
    mkdir -p "$stage"
    cp "$dll" "$stage/Orin_Petalfall.dll"
    guide_as_text "$repo_root/docs/guide.md" >"$stage/README.txt"
    sed 's/$/\r/' "$repo_root/LICENSE" >"$stage/LICENSE.txt"
    (cd "$stage" && sha256sum Orin_Petalfall.dll README.txt LICENSE.txt >SHA256SUMS)
    touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
    rm -f "$out_dir/$name.zip"
    # -X: no extra attributes (owners, exact times), -D: no folder entries.
    (cd "$stage" && TZ=UTC zip -q -X -D -9 "$out_dir/$name.zip" Orin_Petalfall.dll README.txt LICENSE.txt SHA256SUMS)
    echo "package: $out_dir/$name.zip ($(stat -c %s "$out_dir/$name.zip") bytes)"
}

make_deb() {
    "$repo_root/scripts/build-linux.sh" "$linux_build" orin_package_files
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux_build/CMakeCache.txt")
    local deb=orin-petalfall_${version}_$(dpkg --print-architecture).deb
    rm -rf "$work/cpack"
    (cd "$linux_build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log") ||
        { cat "$work/cpack.log" >&2; return 1; }
    [[ -f $work/cpack/$deb ]] || { cat "$work/cpack.log" >&2; echo "package.sh: CPack made no $deb" >&2; return 1; }
    mv -f "$work/cpack/$deb" "$out_dir/$deb"
    echo "package: $out_dir/$deb ($(stat -c %s "$out_dir/$deb") bytes)"
}

[[ $only == zip ]] || make_deb
[[ $only == deb ]] || make_zip
